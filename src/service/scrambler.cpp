#include "service/scrambler.h"

#include <QByteArray>

namespace {

// The running key: a 16-bit state that every scrambled byte moves on.
constexpr quint16 kSeed = 0x4E7D;
constexpr quint16 kMultiplier = 0x9E35; // odd, so every step is a permutation of the states
constexpr quint16 kAddend = 0x3C6B;

quint16 nextState(quint16 state, quint8 scrambled)
{
    return quint16((uint(state) + scrambled) * kMultiplier + kAddend);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    // Only ASCII letters count: a Unicode upper-casing could turn one character into two.
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QString scramble(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    quint16 state = kSeed;
    for (char& byte : bytes) {
        const quint8 scrambled = quint8(byte) ^ quint8(state >> 8);
        byte = char(scrambled);
        state = nextState(state, scrambled);
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString unscramble(const QString& hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    quint16 state = kSeed;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        const quint8 scrambled = quint8(high * 16 + low);
        bytes += char(scrambled ^ quint8(state >> 8));
        state = nextState(state, scrambled);
    }
    return QString::fromUtf8(bytes);
}
