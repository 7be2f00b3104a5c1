#ifndef QX_CORE_SWITCHES_H
#define QX_CORE_SWITCHES_H

// The plugin-wide switches: activity, war mode, forced DirectX level, and the read-only
// version and status variables. Their callbacks turn changes into mode changes.

#include "core/status_code.h"

class ConVar;

extern ConVar qx_version;
extern ConVar qx_active;
extern ConVar qx_status;
extern ConVar qx_warmode;
extern ConVar qx_force_dx;

// War mode is any non-zero integer value of qx_warmode.
bool IsWarMode();

// Stores a new status code unless a pending download would be hidden by it.
void SetStatus(QXStatusCode eCode);
// The updater ending its own download (refused, failed or installed): the code it leaves
// replaces the "downloading" one that SetStatus would keep.
void SetStatusAfterDownload(QXStatusCode eCode);

// The text that qx_status shows for a code.
const char *GetStatusText(int iCode);

// Watches on sv_cheats and sv_lan, flags of foreign-game and match variables. Once per load.
void PrepareServerCvars();
void ReleaseServerCvarWatches();

// A variable's text as change callbacks and reports see it.
const char *CvarText(const ConVar *pVar);

#endif
