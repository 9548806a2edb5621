// The one source of the target that compiles the UI tests' shared headers;
// the headers themselves come in through the precompiled header.
