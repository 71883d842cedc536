// Anchors a target that only precompiles headers for others.
