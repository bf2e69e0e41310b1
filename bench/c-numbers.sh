# Sourced by the bench scripts. awk and sort read and write numbers with a decimal point under
# any language: Debian's mawk and sort -n otherwise follow a German locale's decimal comma, and
# misread the probe's times. Only they are told; the program measured keeps the user's language.
awk() { LC_ALL=C command awk "$@"; }
sort() { LC_ALL=C command sort "$@"; }
# Figures misread would still look plausible: refuse to measure instead.
if [[ $(awk -v a=0.5 'BEGIN { b = "0.25"; printf "%.2f", a + b }') != 0.75 ||
      $(printf '45.4\n9.95\n' | sort -n | head -n 1) != 9.95 ]]; then
  echo "awk or sort misreads a decimal point here" >&2
  exit 1
fi
