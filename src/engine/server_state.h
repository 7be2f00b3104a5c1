#ifndef QX_ENGINE_SERVER_STATE_H
#define QX_ENGINE_SERVER_STATE_H

// What the plugin's callbacks have learnt of the server and the round so far. QXPlugin owns
// the one instance and is the only writer; every feature is handed a const reference when it
// is built, so a feature never has to reach for the plugin to ask whether it may act.
struct QXServerState
{
    // qx_active as the plugin applies it (read at each level start, changed by SetActive).
    bool bActive = true;
    // Ticks per second from the game's tick interval; 0 until known.
    float flTickRate = 66.0f;
    int iTickRate = 0;
    // sv_pure level from the command line.
    int iPureLevel = 0;
    // Round state, from the game's round events.
    bool bFreezeTime = false;
    bool bRoundEnded = false;
    bool bBombExploded = false;
    // The current map's file carries world lights.
    bool bMapLit = false;
    // From "server_spawn"; null until the server said them. Owned by the plugin.
    char *pszServerIP = nullptr;
    char *pszServerPort = nullptr;
    // The client whose command the engine is running, as SetCommandClient gave it.
    int iCommandClient = 0;
};

#endif
