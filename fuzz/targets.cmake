# The fuzz targets, shared by the fuzz build (fuzz/CMakeLists.txt) and by the test suite, which
# replays their inputs (tests/fuzz/CMakeLists.txt). A target NAME is fuzz/NAME_fuzzer.cpp, with
# its seeds in fuzz/corpus/NAME/ and the inputs that once broke it in fuzz/regressions/NAME/;
# TW_FUZZ_LIBS_NAME are the libraries it links.
set(TW_FUZZ_TARGETS
    arguments
    commandline
    inifile
    progress
    servicereply
    unscramble
    versionrecord)
set(TW_FUZZ_LIBS_arguments tw_engine)
set(TW_FUZZ_LIBS_commandline tw_core)
set(TW_FUZZ_LIBS_inifile tw_core)
set(TW_FUZZ_LIBS_progress tw_engine)
set(TW_FUZZ_LIBS_servicereply tw_service)
set(TW_FUZZ_LIBS_unscramble tw_service)
set(TW_FUZZ_LIBS_versionrecord tw_core)
