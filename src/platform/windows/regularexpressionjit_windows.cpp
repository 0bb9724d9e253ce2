// Qt's regular expressions run without PCRE2's JIT in every program of the Windows build.
//
// The JIT keeps a stack per thread in a thread_local object with a destructor. MinGW's runtime
// frees a thread's emulated thread-local storage before it runs the destructors of that thread's
// thread_local objects, so a thread that matched a pattern with the JIT ends by freeing a
// pointer read from freed memory: a crash, or, when the end of a Qt thread swallows the fault,
// a runtime lock left held that hangs the program at its exit. Without the JIT nothing is kept
// per thread; the patterns here are short, and interpreted they are fast enough.
//
// Qt reads the setting once, at the first pattern it compiles, long after this runs. The
// variable passes to FFmpeg too, which ignores it.

#include <QByteArray>
#include <QtGlobal>

extern "C" {
// Named in tw_platform's link options, so that every program linked with the platform code
// takes this file from the library.
extern const bool tw_regular_expression_jit_off;
const bool tw_regular_expression_jit_off = qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
}
