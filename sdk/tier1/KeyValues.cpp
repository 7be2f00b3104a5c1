/*
 * Stores a tree of named nodes and fills it from text made of strings, braces and bracketed
 * conditions. LoadFromBuffer runs a parser that pulls tokens from CTokenizer, builds a separate
 * tree and hands over its contents only once the whole text has parsed. Getters and setters find
 * their node through FindKey, which walks slash-separated paths. Siblings are linked through
 * m_pPeer and owned by their parent, so destroying a node frees everything below it. A node holds
 * either a value or sub keys: setting a value drops the sub keys, and appending a sub key drops
 * the value.
 */
#include <tier1/KeyValues.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <tier0/dbg.h>
#include <tier1/strtools.h>

namespace {

// Copies len bytes and adds the terminator, since spans cut from the parsed text have none. The
// caller owns the result and must free it with delete[].
char* CopySpan(const char* p, int len)
{
    char* pCopy = new char[len + 1];
    memcpy(pCopy, p, len);
    pCopy[len] = '\0';
    return pCopy;
}

// The terminator is excluded so that loops skipping blanks stop at the end of the text. The
// unsigned cast keeps bytes above 127, as in UTF-8 names, from counting as blanks where char is
// signed.
bool IsBlank(char c)
{
    return c != '\0' && (unsigned char)c <= ' ';
}

// A piece of the source text, not a copy: p points into the parsed buffer and is not terminated at
// len. For quoted text and conditionals the span leaves out the delimiters.
struct Token_t
{
    enum Kind_t
    {
        END,
        STRING,
        OPEN,
        CLOSE,
        CONDITIONAL,
        ERROR
    };
    Kind_t kind;
    const char* p;
    int len;
};

// Splits terminated text into tokens in one forward pass. It owns nothing, so the text must
// outlive both the tokenizer and its tokens.
class CTokenizer
{
public:
    explicit CTokenizer(const char* pText) : m_p(pText), m_nLine(1) {}

    Token_t Next()
    {
        SkipBlanksAndComments();
        Token_t t = {Token_t::END, m_p, 0};
        char c = *m_p;
        if (!c)
            return t;
        if (c == '{' || c == '}')
        {
            t.kind = c == '{' ? Token_t::OPEN : Token_t::CLOSE;
            t.len = 1;
            ++m_p;
            return t;
        }
        if (c == '"' || c == '[')
        {
            char cEnd = c == '"' ? '"' : ']';
            const char* pStart = ++m_p;
            // Only the closing delimiter or the end of the text stops this scan. Backslashes have
            // no special meaning, and newlines inside the quotes belong to the text but still
            // count as lines.
            while (*m_p && *m_p != cEnd)
            {
                if (*m_p == '\n')
                    ++m_nLine;
                ++m_p;
            }
            if (!*m_p)
            {
                // The scan has run to the end of the text here, so a line number reported for this
                // error is that of the last line, not of the opening delimiter.
                t.kind = Token_t::ERROR;
                return t;
            }
            t.kind = c == '"' ? Token_t::STRING : Token_t::CONDITIONAL;
            t.p = pStart;
            t.len = (int)(m_p - pStart);
            ++m_p;
            return t;
        }
        const char* pStart = m_p;
        // At least one character is taken, because blanks, braces and quotes were handled above,
        // so Next always moves forward. A "//" inside a bare word does not start a comment: a//b
        // is one token.
        while (*m_p && !IsBlank(*m_p) && *m_p != '{' && *m_p != '}' && *m_p != '"')
            ++m_p;
        t.kind = Token_t::STRING;
        t.p = pStart;
        t.len = (int)(m_p - pStart);
        return t;
    }

    Token_t Peek()
    {
        const char* p = m_p;
        int nLine = m_nLine;
        Token_t t = Next();
        // The line counter is rewound along with the position; otherwise newlines crossed while
        // peeking would be counted twice.
        m_p = p;
        m_nLine = nLine;
        return t;
    }

    int Line() const { return m_nLine; }

private:
    void SkipBlanksAndComments()
    {
        for (;;)
        {
            while (IsBlank(*m_p))
            {
                if (*m_p == '\n')
                    ++m_nLine;
                ++m_p;
            }
            if (m_p[0] != '/' || m_p[1] != '/')
                return;
            while (*m_p && *m_p != '\n')
                ++m_p;
        }
    }

    const char* m_p;
    int m_nLine;
};

// Comparing lengths first demands a whole match: "#basement" does not pass for "#base", although
// its first five characters agree.
bool SpanEquals(const Token_t& t, const char* pText)
{
    int len = (int)strlen(pText);
    return t.len == len && V_strnicmp(t.p, pText, len) == 0;
}

// One term of a conditional: optional '!', optional '$', a platform name.
bool EvaluateTerm(const char*& p, const char* pEnd)
{
    while (p < pEnd && IsBlank(*p))
        ++p;
    bool bNot = false;
    if (p < pEnd && *p == '!')
    {
        bNot = true;
        ++p;
    }
    if (p < pEnd && *p == '$')
        ++p;
    const char* pName = p;
    while (p < pEnd && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_'))
        ++p;
    int len = (int)(p - pName);
    // Any name outside this list is false, so "$WIN32" gives false and "!$WIN32" gives true.
    static const char* const s_TrueNames[] = {"LINUX", "POSIX"};
    bool bValue = false;
    for (const char* pTrue : s_TrueNames)
    {
        if ((int)strlen(pTrue) == len && V_strnicmp(pName, pTrue, len) == 0)
            bValue = true;
    }
    while (p < pEnd && IsBlank(*p))
        ++p;
    return bNot ? !bValue : bValue;
}

// "[$A||!$B&&$C]", evaluated left to right.
bool EvaluateConditional(const Token_t& t)
{
    const char* p = t.p;
    const char* pEnd = t.p + t.len;
    bool bResult = EvaluateTerm(p, pEnd);
    // No operator binds tighter: "$LINUX||$POSIX&&$WIN32" is (true or true) and false, hence
    // false, where C precedence would give true.
    while (p + 1 < pEnd)
    {
        bool bOr;
        if (p[0] == '|' && p[1] == '|')
            bOr = true;
        else if (p[0] == '&' && p[1] == '&')
            bOr = false;
        else
            return false;
        p += 2;
        // The term is evaluated before being combined, because EvaluateTerm also moves p past it;
        // short-circuiting the call would leave p in the wrong place.
        bool bTerm = EvaluateTerm(p, pEnd);
        bResult = bOr ? (bResult || bTerm) : (bResult && bTerm);
    }
    // Leftover text, such as a single trailing '|', makes the whole condition false.
    return p == pEnd ? bResult : false;
}

} // namespace

// Reads blocks without recursion: the open blocks are kept on a fixed stack.
class CKeyValuesParser
{
public:
    // The tokenizer keeps reading from pBuffer, so the text must stay in place until parsing ends.
    CKeyValuesParser(const char* pResourceName, const char* pBuffer)
        : m_pszResourceName(pResourceName ? pResourceName : "(buffer)"), m_Tokens(pBuffer)
    {
    }

    // The first root block, or NULL on malformed or empty text.
    KeyValues* ParseFile()
    {
        KeyValues* pRoot = NULL;
        for (;;)
        {
            Token_t t = m_Tokens.Next();
            if (t.kind == Token_t::END)
                break;
            if (t.kind != Token_t::STRING)
                return Fail(pRoot, "expected a block name");

            // The directive and its file name are consumed and skipped; the named file is not
            // loaded.
            if (SpanEquals(t, "#include") || SpanEquals(t, "#base"))
            {
                if (m_Tokens.Next().kind != Token_t::STRING)
                    return Fail(pRoot, "expected a file name after a directive");
                continue;
            }

            Token_t next = m_Tokens.Next();
            bool bKeep = true;
            if (next.kind == Token_t::CONDITIONAL)
            {
                bKeep = EvaluateConditional(next);
                next = m_Tokens.Next();
            }
            if (next.kind != Token_t::OPEN)
                return Fail(pRoot, "expected '{' after the block name");

            KeyValues* pBlock = new KeyValues("");
            pBlock->SetNameSpan(t.p, t.len);
            if (!ParseBlockBody(pBlock))
            {
                pBlock->deleteThis();
                return Fail(pRoot, m_pszError);
            }
            // Only the first block whose condition holds is returned. Later blocks are still
            // parsed in full, so an error in one of them discards the first block as well.
            if (!pRoot && bKeep)
                pRoot = pBlock;
            else
                pBlock->deleteThis();
        }
        if (!pRoot)
            DevWarning("KeyValues: %s: no root block\n", m_pszResourceName);
        return pRoot;
    }

private:
    // Frees the root kept so far, so that ParseFile can return this result directly without
    // leaking it. pRoot may be NULL.
    KeyValues* Fail(KeyValues* pRoot, const char* pszWhat)
    {
        DevWarning("KeyValues: %s: line %d: %s\n", m_pszResourceName, m_Tokens.Line(), pszWhat);
        if (pRoot)
            pRoot->deleteThis();
        return NULL;
    }

    // Reads keys up to the '}' that closes pBlock (whose '{' was read).
    bool ParseBlockBody(KeyValues* pBlock)
    {
        // stack[i] is an open block and tails[i] its last kept sub key, NULL while it has none.
        // The entry at depth - 1 is the innermost open block. pBlock takes slot 0, so it counts
        // towards MAX_NESTING_DEPTH.
        KeyValues* stack[KeyValues::MAX_NESTING_DEPTH];
        KeyValues* tails[KeyValues::MAX_NESTING_DEPTH];
        int depth = 0;
        stack[depth] = pBlock;
        tails[depth] = NULL;
        ++depth;

        // Entries whose conditional is false are read like the others, then dropped.
        KeyValues* pDropped = new KeyValues("");
        bool bOk = false;
        for (;;)
        {
            Token_t key = m_Tokens.Next();
            if (key.kind == Token_t::CLOSE)
            {
                // Closing a nested block only pops it; the brace that brings depth to 0 belongs to
                // pBlock and ends the read.
                if (--depth == 0)
                {
                    bOk = true;
                    break;
                }
                continue;
            }
            if (key.kind != Token_t::STRING)
            {
                m_pszError = key.kind == Token_t::END     ? "missing '}'"
                             : key.kind == Token_t::ERROR ? "unterminated text"
                                                          : "expected a key name";
                break;
            }

            Token_t value = m_Tokens.Next();
            bool bKeep = true;
            // A condition may stand between a key and its '{' or value. One after a value is
            // handled further down, and when both are given both must hold.
            if (value.kind == Token_t::CONDITIONAL)
            {
                bKeep = EvaluateConditional(value);
                value = m_Tokens.Next();
            }

            if (value.kind == Token_t::OPEN)
            {
                if (depth == KeyValues::MAX_NESTING_DEPTH)
                {
                    m_pszError = "blocks nested too deeply";
                    break;
                }
                KeyValues* pChild = new KeyValues("");
                pChild->SetNameSpan(key.p, key.len);
                // A rejected block hangs under pDropped and leaves the parent's tail alone, so the
                // next kept key links to the last kept one.
                Attach(bKeep ? stack[depth - 1] : pDropped, bKeep ? tails[depth - 1] : NULL, pChild);
                if (bKeep)
                    tails[depth - 1] = pChild;
                // Rejected blocks are pushed too: their contents must be read up to the matching
                // '}', and they attach inside the rejected subtree, to be freed with it.
                stack[depth] = pChild;
                tails[depth] = NULL;
                ++depth;
                continue;
            }
            if (value.kind != Token_t::STRING)
            {
                m_pszError = value.kind == Token_t::ERROR ? "unterminated text" : "key without a value";
                break;
            }
            // Peeking is needed because the next token may instead be another key or a '}', which
            // the loop must still see. The call to Next stands left of && so that the condition is
            // consumed even when bKeep is already false.
            if (m_Tokens.Peek().kind == Token_t::CONDITIONAL)
                bKeep = EvaluateConditional(m_Tokens.Next()) && bKeep;

            KeyValues* pChild = new KeyValues("");
            pChild->SetNameSpan(key.p, key.len);
            pChild->SetStringSpan(value.p, value.len);
            Attach(bKeep ? stack[depth - 1] : pDropped, bKeep ? tails[depth - 1] : NULL, pChild);
            if (bKeep)
                tails[depth - 1] = pChild;
        }
        // Runs on success and on error alike. After an error the partly filled pBlock is left for
        // ParseFile to free.
        pDropped->deleteThis();
        return bOk;
    }

    // Appends after pTail (the last sub key, or NULL for the first); keeps loading linear.
    static void Attach(KeyValues* pParent, KeyValues* pTail, KeyValues* pChild)
    {
        if (pTail)
            pTail->m_pPeer = pChild;
        else if (!pParent->m_pSub)
            pParent->m_pSub = pChild;
        else
        {
            // Reached only for pDropped, which is passed without a tail. Pushing at the front
            // reverses the order, which doesn't matter for entries about to be freed.
            pChild->m_pPeer = pParent->m_pSub;
            pParent->m_pSub = pChild;
        }
    }

    const char* m_pszResourceName;
    // Set by ParseBlockBody before it returns false, then reported by ParseFile. It points to
    // string literals, so nothing frees it.
    const char* m_pszError = "";
    CTokenizer m_Tokens;
};

KeyValues::KeyValues(const char* setName)
    : m_pszName(NULL), m_pszValue(NULL), m_iValue(0), m_flValue(0.0f), m_iDataType(TYPE_NONE), m_pPeer(NULL),
      m_pSub(NULL)
{
    SetName(setName);
}

KeyValues::~KeyValues()
{
    RemoveSubKeys();
    ClearValue();
    delete[] m_pszName;
}

void KeyValues::deleteThis()
{
    delete this;
}

void KeyValues::SetName(const char* setName)
{
    if (!setName)
        setName = "";
    SetNameSpan(setName, (int)strlen(setName));
}

// The copy is made before the old name is freed, so p may point into the name being replaced.
void KeyValues::SetNameSpan(const char* p, int len)
{
    char* pName = CopySpan(p, len);
    delete[] m_pszName;
    m_pszName = pName;
}

// Copying comes first here as well: p may point into this node's own value or into one of the sub
// keys freed next.
void KeyValues::SetStringSpan(const char* p, int len)
{
    char* pValue = CopySpan(p, len);
    RemoveSubKeys();
    ClearValue();
    m_pszValue = pValue;
    m_iDataType = TYPE_STRING;
}

// Resets the node to TYPE_NONE, the type that marks a block. It leaves sub keys alone, so setters
// call RemoveSubKeys as well.
void KeyValues::ClearValue()
{
    delete[] m_pszValue;
    m_pszValue = NULL;
    m_iValue = 0;
    m_flValue = 0.0f;
    m_iDataType = TYPE_NONE;
}

// Frees the whole subtree without recursion: each freed node's sub keys are spliced into
// the list still to be freed, so a deep tree cannot exhaust the stack.
void KeyValues::RemoveSubKeys()
{
    KeyValues* pPending = m_pSub;
    m_pSub = NULL;
    while (pPending)
    {
        KeyValues* pCur = pPending;
        pPending = pCur->m_pPeer;
        // With A (holding A1 and A2) and B pending, taking A links A2 to B, so the list becomes
        // A1, A2, B before A is deleted.
        if (pCur->m_pSub)
        {
            KeyValues* pLast = pCur->m_pSub;
            while (pLast->m_pPeer)
                pLast = pLast->m_pPeer;
            pLast->m_pPeer = pPending;
            pPending = pCur->m_pSub;
            // The destructor calls RemoveSubKeys again; with m_pSub cleared it finds nothing,
            // which stops the recursion and keeps the spliced nodes from being freed twice.
            pCur->m_pSub = NULL;
        }
        pCur->m_pPeer = NULL;
        delete pCur;
    }
}

// Takes ownership of pSubkey, which must not be linked into another list, because its m_pPeer is
// overwritten. Each call walks to the end of the list; the parser avoids that cost by tracking
// tails.
void KeyValues::AppendSubKey(KeyValues* pSubkey)
{
    if (m_iDataType != TYPE_NONE)
        ClearValue();
    pSubkey->m_pPeer = NULL;
    if (!m_pSub)
    {
        m_pSub = pSubkey;
        return;
    }
    KeyValues* pLast = m_pSub;
    while (pLast->m_pPeer)
        pLast = pLast->m_pPeer;
    pLast->m_pPeer = pSubkey;
}

void KeyValues::AddSubKey(KeyValues* pSubkey)
{
    if (!pSubkey || pSubkey == this)
        return;
    AppendSubKey(pSubkey);
}

// Only unlinks the direct sub key and does not delete it, so the caller becomes its owner. A key
// not in the list is left untouched.
void KeyValues::RemoveSubKey(KeyValues* pSubkey)
{
    if (!pSubkey)
        return;
    // pp addresses the link that leads to the current node, so removing the first sub key needs no
    // special case.
    for (KeyValues** pp = &m_pSub; *pp; pp = &(*pp)->m_pPeer)
    {
        if (*pp == pSubkey)
        {
            *pp = pSubkey->m_pPeer;
            pSubkey->m_pPeer = NULL;
            return;
        }
    }
}

// Resolves a path such as "a/b" from this node. NULL or "" gives the node itself, and empty parts
// are skipped, so "a//b" equals "a/b". Among siblings with the same name the first wins. With
// bCreate missing parts are added, and a value node that gains a sub key this way loses its value.
KeyValues* KeyValues::FindKey(const char* keyName, bool bCreate)
{
    if (!keyName)
        return this;
    KeyValues* pCur = this;
    const char* p = keyName;
    while (*p)
    {
        const char* pSlash = strchr(p, '/');
        int len = pSlash ? (int)(pSlash - p) : (int)strlen(p);
        if (len > 0)
        {
            KeyValues* pFound = NULL;
            for (KeyValues* pSub = pCur->m_pSub; pSub; pSub = pSub->m_pPeer)
            {
                // The terminator check rejects longer names: looking for "ab" matches the first
                // two characters of "abc", but index 2 holds 'c'. The index is in range because
                // len characters have already matched.
                if (V_strnicmp(pSub->m_pszName, p, len) == 0 && pSub->m_pszName[len] == '\0')
                {
                    pFound = pSub;
                    break;
                }
            }
            if (!pFound)
            {
                if (!bCreate)
                    return NULL;
                pFound = new KeyValues("");
                pFound->SetNameSpan(p, len);
                pCur->AppendSubKey(pFound);
            }
            pCur = pFound;
        }
        if (!pSlash)
            break;
        p = pSlash + 1;
    }
    return pCur;
}

// TYPE_NONE is what tells a block from a value, so empty blocks are returned too.
KeyValues* KeyValues::GetFirstTrueSubKey()
{
    KeyValues* p = m_pSub;
    while (p && p->m_iDataType != TYPE_NONE)
        p = p->m_pPeer;
    return p;
}

KeyValues* KeyValues::GetNextTrueSubKey()
{
    KeyValues* p = m_pPeer;
    while (p && p->m_iDataType != TYPE_NONE)
        p = p->m_pPeer;
    return p;
}

KeyValues* KeyValues::GetFirstValue()
{
    KeyValues* p = m_pSub;
    while (p && p->m_iDataType == TYPE_NONE)
        p = p->m_pPeer;
    return p;
}

// Continues from this node through its later siblings, so removing or deleting the node during a
// loop requires fetching the next one first.
KeyValues* KeyValues::GetNextValue()
{
    KeyValues* p = m_pPeer;
    while (p && p->m_iDataType == TYPE_NONE)
        p = p->m_pPeer;
    return p;
}

// TYPE_NONE is returned both for a missing key and for a block.
KeyValues::types_t KeyValues::GetDataType(const char* keyName)
{
    KeyValues* pKey = FindKey(keyName);
    return pKey ? pKey->m_iDataType : TYPE_NONE;
}

// A key set to an empty string is not empty in this sense, since it has a value type.
bool KeyValues::IsEmpty(const char* keyName)
{
    KeyValues* pKey = FindKey(keyName);
    return !pKey || (pKey->m_iDataType == TYPE_NONE && !pKey->m_pSub);
}

// The returned text belongs to the node, except when defaultValue itself is handed back for a
// missing key or a block.
const char* KeyValues::GetString(const char* keyName, const char* defaultValue)
{
    KeyValues* pKey = FindKey(keyName);
    if (!pKey)
        return defaultValue;
    // The longest "%f" result fits: the largest float has 39 digits before the point, which with
    // sign, point and six decimals makes 47 characters.
    char buf[64];
    switch (pKey->m_iDataType)
    {
    case TYPE_STRING:
        return pKey->m_pszValue;
    case TYPE_INT:
        V_snprintf(buf, sizeof(buf), "%d", pKey->m_iValue);
        break;
    case TYPE_FLOAT:
        V_snprintf(buf, sizeof(buf), "%f", pKey->m_flValue);
        break;
    default:
        return defaultValue;
    }
    // Cached in the node so the pointer stays valid as long as the node is unchanged.
    delete[] pKey->m_pszValue;
    // The type stays numeric, so GetInt and GetFloat keep reading the stored number rather than
    // this text.
    pKey->m_pszValue = CopySpan(buf, (int)strlen(buf));
    return pKey->m_pszValue;
}

int KeyValues::GetInt(const char* keyName, int defaultValue)
{
    KeyValues* pKey = FindKey(keyName);
    if (!pKey)
        return defaultValue;
    switch (pKey->m_iDataType)
    {
    case TYPE_STRING:
        // atoi reads leading digits only: "12abc" gives 12, and text without a number gives 0, not
        // defaultValue.
        return atoi(pKey->m_pszValue);
    case TYPE_INT:
        return pKey->m_iValue;
    case TYPE_FLOAT:
        return V_FloatToInt(pKey->m_flValue);
    default:
        return defaultValue;
    }
}

float KeyValues::GetFloat(const char* keyName, float defaultValue)
{
    KeyValues* pKey = FindKey(keyName);
    if (!pKey)
        return defaultValue;
    switch (pKey->m_iDataType)
    {
    case TYPE_STRING:
        return (float)atof(pKey->m_pszValue);
    case TYPE_INT:
        return (float)pKey->m_iValue;
    case TYPE_FLOAT:
        return pKey->m_flValue;
    default:
        return defaultValue;
    }
}

bool KeyValues::GetBool(const char* keyName, bool defaultValue)
{
    KeyValues* pKey = FindKey(keyName);
    if (!pKey || pKey->m_iDataType == TYPE_NONE)
        return defaultValue;
    // Text goes through GetInt, so "2" is true, while "0" and words such as "yes" are false.
    return GetInt(keyName) != 0;
}

// Creates the path if needed. A NULL value is stored as an empty string, so the key still exists
// afterwards.
void KeyValues::SetString(const char* keyName, const char* value)
{
    KeyValues* pKey = FindKey(keyName, true);
    if (!value)
        value = "";
    pKey->SetStringSpan(value, (int)strlen(value));
}

void KeyValues::SetInt(const char* keyName, int value)
{
    // FindKey cannot return NULL when creating, so the result is used unchecked. A NULL keyName
    // sets the value on this node itself.
    KeyValues* pKey = FindKey(keyName, true);
    pKey->RemoveSubKeys();
    pKey->ClearValue();
    pKey->m_iValue = value;
    pKey->m_iDataType = TYPE_INT;
}

void KeyValues::SetFloat(const char* keyName, float value)
{
    KeyValues* pKey = FindKey(keyName, true);
    pKey->RemoveSubKeys();
    pKey->ClearValue();
    pKey->m_flValue = value;
    pKey->m_iDataType = TYPE_FLOAT;
}

bool KeyValues::LoadFromBuffer(const char* resourceName, const char* pBuffer)
{
    if (!pBuffer)
        return false;
    CKeyValuesParser parser(resourceName, pBuffer);
    KeyValues* pRoot = parser.ParseFile();
    if (!pRoot)
        return false;

    // Reached only after a complete parse, so a failed load leaves this node as it was. m_pPeer is
    // not touched, and the node keeps its place among its siblings.
    RemoveSubKeys();
    ClearValue();
    delete[] m_pszName;
    m_pszName = pRoot->m_pszName;
    // Name and sub keys now belong to this node; clearing both pointers keeps deleteThis from
    // freeing them along with the temporary root.
    pRoot->m_pszName = NULL;
    m_pSub = pRoot->m_pSub;
    pRoot->m_pSub = NULL;
    pRoot->deleteThis();
    return true;
}
