// Compiles nothing of its own: its target builds the precompiled headers the suites reuse.
