// Feeds arbitrary console lines to the command tokeniser the plugin reads every client and
// server command with: it must keep within its buffers and its limits, and the text it rebuilds
// from a list of arguments must read back as the same arguments.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <tier1/convar.h>

#include <vector>

namespace
{
void Check(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

// What every tokenised command must look like, whatever the text was.
void CheckShape(const CCommand &command)
{
    Check(command.ArgC() >= 0 && command.ArgC() <= COMMAND_MAX_ARGC);
    size_t uTotal = 0;
    for (int i = 0; i < command.ArgC(); i++)
    {
        size_t uLen = strnlen(command.Arg(i), COMMAND_MAX_LENGTH);
        Check(uLen < COMMAND_MAX_LENGTH);
        uTotal += uLen + 1;
    }
    Check(uTotal <= COMMAND_MAX_LENGTH);
    Check(command.Arg(-1)[0] == '\0' && command.Arg(command.ArgC())[0] == '\0');
    Check(strnlen(command.GetCommandString(), COMMAND_MAX_LENGTH) < COMMAND_MAX_LENGTH);
    // The arguments' text is the tail of the whole text.
    const char *pszText = command.GetCommandString();
    const char *pszArgS = command.ArgS();
    size_t uText = strlen(pszText), uArgS = strlen(pszArgS);
    Check(uArgS <= uText && (uArgS == 0 || memcmp(pszText + uText - uArgS, pszArgS, uArgS) == 0));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4 * COMMAND_MAX_LENGTH)
        return 0;
    std::vector<char> text(size + 1);
    memcpy(text.data(), data, size);
    text[size] = '\0';
    size_t uLen = strlen(text.data());

    static CCommand command;
    bool bRead = command.Tokenize(text.data());
    Check(bRead == (uLen < COMMAND_MAX_LENGTH - 1));
    if (!bRead)
    {
        Check(command.ArgC() == 0);
        return 0;
    }
    CheckShape(command);
    Check(strcmp(command.GetCommandString(), text.data()) == 0 || command.ArgC() == 0);
    if (command.ArgC() > 1)
    {
        command.FindArg(command.Arg(1));
        command.FindArgInt(command.Arg(command.ArgC() - 1), 0);
    }

    // Rebuilding the text from the arguments and reading it again gives them back: as many as
    // fit in a command line, in order.
    CCommand rebuilt(command.ArgC(), command.ArgV());
    CheckShape(rebuilt);
    Check(rebuilt.ArgC() <= command.ArgC());
    for (int i = 0; i < rebuilt.ArgC(); i++)
        Check(strcmp(rebuilt.Arg(i), command.Arg(i)) == 0);
    CCommand reread;
    Check(reread.Tokenize(rebuilt.GetCommandString()));
    Check(reread.ArgC() == rebuilt.ArgC());
    for (int i = 0; i < reread.ArgC(); i++)
        Check(strcmp(reread.Arg(i), rebuilt.Arg(i)) == 0);

    // With no break characters, they stay inside the arguments.
    static characterset_t s_NoBreaks;
    static bool s_bBuilt = (CharacterSetBuild(&s_NoBreaks, ""), true);
    (void)s_bBuilt;
    Check(command.Tokenize(text.data(), &s_NoBreaks));
    CheckShape(command);
    return 0;
}
