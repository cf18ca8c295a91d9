// Live relay feed: filled in by the relay feed work.
