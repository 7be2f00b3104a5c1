#ifndef QX_WEB_AUTH_HOST_H
#define QX_WEB_AUTH_HOST_H

// A league's auth page vouches for players: in war mode every validated human is asked about,
// one at a time, and the answer is announced to everybody (or the refused player is kicked).
// QXAuthHost is one page with its queue and answers; QXAuthHostManager (auth_host_manager.h)
// chooses the page in use. The frame tick drives the transfers.

#include <stddef.h>

#include "web/http_transfer.h"

struct edict_t;
class QXBanQueue;
struct QXServerState;

#define QX_AUTH_KNOWN_HOSTS 6
#define QX_AUTH_URL_SIZE 512
#define QX_AUTH_ALIAS_SIZE 32
#define QX_AUTH_QUEUE_SIZE 64

struct QXAuthRecord
{
    edict_t *pPlayer;
    int iLines;
    char *pszLines[6]; // owned
};

class QXAuthHost
{
public:
    QXAuthHost(const QXServerState &state, QXBanQueue &banQueue);
    ~QXAuthHost();

    // Empty alias: a host typed as a URL.
    void Set(const char *pszUrl, const char *pszAlias, bool bKnown);
    bool IsKnown() const { return m_bKnown; }
    const char *Url() const { return m_szUrl; }
    const char *DisplayName() const { return m_bKnown ? m_szAlias : m_szUrl; }
    // Equal to the alias (known hosts) or the URL, without regard to case.
    bool Matches(const char *pszText) const;

    void QueuePlayer(edict_t *pPlayer);
    void RemovePlayer(edict_t *pPlayer);
    void Tick();
    void Reset();
    void PrintPlayers(edict_t *pTo) const;

    int QueueLength() const { return m_iQueued; }
    int AnswerCount() const { return m_iAnswers; }
    const QXAuthRecord *Answer(int i) const { return &m_Answers[i]; }
    bool IsAsking() const { return m_Transfer.IsInTransfer(); }

private:
    QXAuthHost(const QXAuthHost &) = delete;
    QXAuthHost &operator=(const QXAuthHost &) = delete;

    void Ask(edict_t *pPlayer);
    void OnCompleted(bool bSucceeded);
    void FailureAnswer();
    // Stores the record (lines are copied) and announces it.
    void AddAnswer(edict_t *pPlayer, const char *const *ppszLines, int iLines);
    void Announce(const QXAuthRecord &record);
    void AnnouncePlayer(edict_t *pPlayer) const;
    void ClearAnswers();
    void RemoveAnswerAt(int i);

    const QXServerState &m_State;
    QXBanQueue &m_BanQueue;
    char m_szUrl[QX_AUTH_URL_SIZE];
    char m_szAlias[QX_AUTH_ALIAS_SIZE];
    bool m_bKnown;
    QXHttpTransfer m_Transfer;
    float m_flNextPoll;
    edict_t *m_pQueue[QX_AUTH_QUEUE_SIZE];
    int m_iQueued;
    edict_t *m_pCurrent;
    QXAuthRecord m_Answers[QX_AUTH_QUEUE_SIZE];
    int m_iAnswers;
};

// Output of qx_players: the player's console, or the server console (null pTo).
void QXAuthPrintTo(edict_t *pTo, const char *pszText);

#endif
