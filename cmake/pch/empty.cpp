// The precompiled headers' own target has no code of its own.
