// The test programs' precompiled header is made with this file (tests/host/CMakeLists.txt).
