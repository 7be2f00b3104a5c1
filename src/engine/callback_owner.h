#ifndef QX_ENGINE_CALLBACK_OWNER_H
#define QX_ENGINE_CALLBACK_OWNER_H

// The engine calls a console command's or a variable's callback with no context. Each file
// that defines such callbacks keeps one file-static pointer to the instance they reach; the
// instance holds a QXCallbackClaim on it. The first instance built (the plugin's) takes the
// pointer and gives it back when destroyed; instances a test builds beside it never take the
// callbacks over.

class IConVar;

template <class T> class QXCallbackClaim
{
public:
    QXCallbackClaim(T *&rpOwner, T *pSelf) : m_rpOwner(rpOwner), m_pSelf(pSelf)
    {
        if (!m_rpOwner)
            m_rpOwner = pSelf;
    }
    ~QXCallbackClaim()
    {
        if (m_rpOwner == m_pSelf)
            m_rpOwner = nullptr;
    }
    QXCallbackClaim(const QXCallbackClaim &) = delete;
    QXCallbackClaim &operator=(const QXCallbackClaim &) = delete;

private:
    T *&m_rpOwner;
    T *m_pSelf;
};

// A variable's change callback that hands the change to the owner's method, or does nothing
// while no instance holds the pointer.
template <class T, T *&rpOwner, void (T::*Method)(IConVar *, const char *)>
void QXForwardChange(IConVar *pVar, const char *pszOldValue, float)
{
    if (rpOwner)
        (rpOwner->*Method)(pVar, pszOldValue);
}

#endif
