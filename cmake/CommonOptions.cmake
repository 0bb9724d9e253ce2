# Options every target of the project shares: language level and warnings. The program's own
# code also gets strict Qt strings; tests may write plain string literals.
add_library(tw_test_options INTERFACE)
target_compile_features(tw_test_options INTERFACE cxx_std_17)
# Includes are written from src/ ("engine/consolelog.h"), so each names the layer it reaches.
target_include_directories(tw_test_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(tw_test_options INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor>)

add_library(tw_options INTERFACE)
target_link_libraries(tw_options INTERFACE tw_test_options)
target_compile_options(tw_options INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wold-style-cast -Wcast-qual -Woverloaded-virtual>)
target_compile_definitions(tw_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_UP_TO=0x060000)
