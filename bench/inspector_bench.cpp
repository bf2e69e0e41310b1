// Inspector benchmarks.
