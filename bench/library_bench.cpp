// Library benchmarks.
