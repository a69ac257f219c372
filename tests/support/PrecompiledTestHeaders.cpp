// The source of the test programs' shared precompiled header: the headers
// themselves come from tests/support/CMakeLists.txt.
