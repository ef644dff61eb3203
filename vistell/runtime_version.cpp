// The version the build was configured with, for the About box and traces.
extern const char* const kVistellVersion;
const char* const kVistellVersion = VISTELL_VERSION_TEXT;
