// Feeds arbitrary bodies to the auth-answer reader and its Base64 decoding: every kind of
// answer must come out with bounded, terminated lines and no read past the body.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "web/auth_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A body as the transfer keeps it: exactly the bytes received, then a terminator.
    std::vector<char> body(size + 1);
    memcpy(body.data(), data, size);
    body[size] = '\0';

    static QXAuthAnswer answer;
    QXParseAuthAnswer(body.data(), size, &answer);
    if (answer.iLines < 0 || answer.iLines > QX_AUTH_MAX_LINES)
        __builtin_trap();
    for (int i = 0; i < answer.iLines; i++)
        if (strnlen(answer.szLines[i], QX_AUTH_LINE_SIZE) >= QX_AUTH_LINE_SIZE)
            __builtin_trap();
    if (answer.bHasReason && strnlen(answer.szReason, QX_AUTH_LINE_SIZE) >= QX_AUTH_LINE_SIZE)
        __builtin_trap();
    return 0;
}
