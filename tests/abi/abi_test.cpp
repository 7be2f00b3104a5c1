// The binary interface with the engine: the slot of every virtual the engine calls or the
// plugin calls, and the offset and size of every structure that crosses the boundary, against
// the numbers of today's Counter-Strike: Source dedicated server, the 32-bit one and the
// 64-bit one. The numbers are written out here, not taken from our headers, so that a header
// that drifts fails. Slot orders are the same on both; offsets and sizes are given per
// architecture.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <vector>

#include "datamap.h"
#include "dt_send.h"
#include "edict.h"
#include "eiface.h"
#include "engine/IEngineTrace.h"
#include "engine/iserverplugin.h"
#include "filesystem.h"
#include "game/server/iplayerinfo.h"
#include "icvar.h"
#include "igameevents.h"
#include "igamemovement.h"
#include "inetchannelinfo.h"
#include "irecipientfilter.h"
#include "ivoiceserver.h"
#include "server_class.h"
#include "tier0/icommandline.h"
#include "tier0/vcrmode.h"
#include "tier1/bitbuf.h"
#include "tier1/convar.h"
#include "vstdlib/IKeyValuesSystem.h"

// The server program's own KeyValues, the layout of every tree the engine hands out.
#include "engine_keyvalues.h"

namespace
{

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of its
// slot in the table of the class that declares it.
template <class PMF> int Slot(PMF pmf)
{
    // The pointer must be exactly a pair of words: the function word and the adjustment added to
    // this. That is 8 bytes on i386 and 16 on x86_64. Any other size, such as a plain pointer to a
    // static function or another ABI's format, stops the build here instead of being decoded into
    // a wrong slot.
    static_assert(sizeof(PMF) == 2 * sizeof(void *), "Itanium member function pointer");
    // words[0] is the function word, the one that is decoded. words[1] is the adjustment to this;
    // it is copied along but plays no part in the result, so the slot is counted in the table of
    // the class that declares the method and not from the start of a derived object with several
    // tables.
    uintptr_t words[2];
    // C++ has no cast from a member function pointer to an integer, so the bytes are copied out.
    // Both sides have the same size because of the assertion above.
    memcpy(words, &pmf, sizeof(words));
    // An odd word marks a virtual method. Slot 36 is stored as 1 + 36 * 4 = 145 on i386 and as 1 +
    // 36 * 8 = 289 on x86_64; taking off the 1 and dividing by the pointer size gives 36 on both.
    // An even word is the address of an ordinary function and gives -1, which equals no expected
    // slot, so a method that loses its virtual fails its row.
    return (words[0] & 1) ? (int)((words[0] - 1) / sizeof(void *)) : -1;
}

// Reaches the protected and internal virtuals of tier1's classes.
struct ConCommandBaseProbe : ConCommandBase
{
    using ConCommandBase::CreateBase;
    using ConCommandBase::Init;
};

// Used for naming only; no object of it is made. A using declaration republishes a member that is
// protected in ConVar, and the pointer taken through the probe still has ConVar's own member type,
// so Slot reads ConVar's table. This works while the members are at least protected; a private one
// would not compile. A name that gains a second overload can no longer be deduced by Slot and
// needs a static_cast in its row.
struct ConVarProbe : ConVar
{
    using ConVar::ChangeStringValue;
    using ConVar::ClampValue;
    using ConVar::Create;
    using ConVar::Init;
    using ConVar::InternalSetFloatValue;
    using ConVar::InternalSetIntValue;
    using ConVar::InternalSetValue;
    using ConVar::InternalSetFloatValue2;
};

// One row of a slot table: a method, the slot our header gives it and the slot the engine has it
// in. It is a plain aggregate, so the order of the three fields is the order of the values in the
// rows of SlotCases.
struct SlotEntry
{
    // A label for the failure message and nothing more; it is not tied to the method in the next
    // column by the compiler. Overloads carry a hint in brackets, as in "SetValue (float)", so
    // that a failing row can be told from its siblings.
    const char *pszMethod;
    // What Slot decoded from the header when SlotCases ran, or -1 when the method is not virtual.
    int nActual;
    // Written by hand, counted from 0 in the table of the class that declares the method. The same
    // name can therefore have different numbers in two interfaces: SetValue (text) is 0 in IConVar
    // and 11 in ConVar, where it follows the eleven slots 0 to 10 of ConCommandBase.
    int nExpected;
};

// All the checked slots of one interface. Each SlotCase becomes one test, so a drift is reported
// under the interface it belongs to.
struct SlotCase
{
    // Serves twice: as the prefix of a failure message and as the last part of the test's name.
    // For the second use gtest accepts only letters, digits and underscores and wants each name
    // once within an instantiation, so a type with template brackets would need another spelling
    // here.
    const char *pszInterface;
    // The rows are independent of each other. Gaps are allowed: ConCommand lists slot 2 and then
    // 11 to 13, leaving the inherited slots between to the ConCommandBase rows. A method without a
    // row is not checked by itself, though one inserted or removed before a listed row shows
    // through the shift of that row.
    std::vector<SlotEntry> slots;
};

// Found by gtest through argument-dependent lookup, so it has to stay in the same namespace as
// SlotCase. Without it gtest would show the parameter as a dump of raw bytes, with pointers in it
// that can differ from run to run; with it the test lists show the interface's name.
void PrintTo(const SlotCase &c, std::ostream *os)
{
    *os << c.pszInterface;
}

// Builds the whole table anew on each call; the instantiation below hands the result to gtest,
// which makes a test of each element. No engine and no object of these interfaces is needed, since
// a member function pointer is a constant of the class and nothing is called through it.
std::vector<SlotCase> SlotCases()
{
    // Virtuals take their slots in the order of declaration, so one method inserted in a header
    // moves every later one up by one. A virtual destructor takes two slots in this ABI and its
    // address cannot be taken; that is why tables that begin with one, like IGameEventListener2,
    // have their first row at 2. An overload must be picked with a static_cast, const included,
    // because Slot cannot deduce its argument from an overloaded name. An override of a primary
    // base's method keeps the base's slot: IsCommand is 2 in ConCommandBase, ConCommand and ConVar
    // alike.
    return {
        {"IServerPluginCallbacks",
         {
             {"Load", Slot(&IServerPluginCallbacks::Load), 0},
             {"Unload", Slot(&IServerPluginCallbacks::Unload), 1},
             {"Pause", Slot(&IServerPluginCallbacks::Pause), 2},
             {"UnPause", Slot(&IServerPluginCallbacks::UnPause), 3},
             {"GetPluginDescription", Slot(&IServerPluginCallbacks::GetPluginDescription), 4},
             {"LevelInit", Slot(&IServerPluginCallbacks::LevelInit), 5},
             {"ServerActivate", Slot(&IServerPluginCallbacks::ServerActivate), 6},
             {"GameFrame", Slot(&IServerPluginCallbacks::GameFrame), 7},
             {"LevelShutdown", Slot(&IServerPluginCallbacks::LevelShutdown), 8},
             {"ClientActive", Slot(&IServerPluginCallbacks::ClientActive), 9},
             {"ClientDisconnect", Slot(&IServerPluginCallbacks::ClientDisconnect), 10},
             {"ClientPutInServer", Slot(&IServerPluginCallbacks::ClientPutInServer), 11},
             {"SetCommandClient", Slot(&IServerPluginCallbacks::SetCommandClient), 12},
             {"ClientSettingsChanged", Slot(&IServerPluginCallbacks::ClientSettingsChanged), 13},
             {"ClientConnect", Slot(&IServerPluginCallbacks::ClientConnect), 14},
             {"ClientCommand", Slot(&IServerPluginCallbacks::ClientCommand), 15},
             {"NetworkIDValidated", Slot(&IServerPluginCallbacks::NetworkIDValidated), 16},
             {"OnQueryCvarValueFinished", Slot(&IServerPluginCallbacks::OnQueryCvarValueFinished), 17},
             {"OnEdictAllocated", Slot(&IServerPluginCallbacks::OnEdictAllocated), 18},
             {"OnEdictFreed", Slot(&IServerPluginCallbacks::OnEdictFreed), 19},
         }},
        {"IGameEventListener2",
         {
             {"FireGameEvent", Slot(&IGameEventListener2::FireGameEvent), 2},
         }},
        {"IVEngineServer",
         {
             {"ChangeLevel", Slot(&IVEngineServer::ChangeLevel), 0},
             {"IsMapValid", Slot(&IVEngineServer::IsMapValid), 1},
             {"IsDedicatedServer", Slot(&IVEngineServer::IsDedicatedServer), 2},
             {"IsInEditMode", Slot(&IVEngineServer::IsInEditMode), 3},
             {"PrecacheModel", Slot(&IVEngineServer::PrecacheModel), 4},
             {"PrecacheSentenceFile", Slot(&IVEngineServer::PrecacheSentenceFile), 5},
             {"PrecacheDecal", Slot(&IVEngineServer::PrecacheDecal), 6},
             {"PrecacheGeneric", Slot(&IVEngineServer::PrecacheGeneric), 7},
             {"IsModelPrecached", Slot(&IVEngineServer::IsModelPrecached), 8},
             {"IsDecalPrecached", Slot(&IVEngineServer::IsDecalPrecached), 9},
             {"IsGenericPrecached", Slot(&IVEngineServer::IsGenericPrecached), 10},
             {"GetClusterForOrigin", Slot(&IVEngineServer::GetClusterForOrigin), 11},
             {"GetPVSForCluster", Slot(&IVEngineServer::GetPVSForCluster), 12},
             {"CheckOriginInPVS", Slot(&IVEngineServer::CheckOriginInPVS), 13},
             {"CheckBoxInPVS", Slot(&IVEngineServer::CheckBoxInPVS), 14},
             {"GetPlayerUserId", Slot(&IVEngineServer::GetPlayerUserId), 15},
             {"GetPlayerNetworkIDString", Slot(&IVEngineServer::GetPlayerNetworkIDString), 16},
             {"GetEntityCount", Slot(&IVEngineServer::GetEntityCount), 17},
             {"IndexOfEdict", Slot(&IVEngineServer::IndexOfEdict), 18},
             {"PEntityOfEntIndex", Slot(&IVEngineServer::PEntityOfEntIndex), 19},
             {"GetPlayerNetInfo", Slot(&IVEngineServer::GetPlayerNetInfo), 20},
             {"CreateEdict", Slot(&IVEngineServer::CreateEdict), 21},
             {"RemoveEdict", Slot(&IVEngineServer::RemoveEdict), 22},
             {"PvAllocEntPrivateData", Slot(&IVEngineServer::PvAllocEntPrivateData), 23},
             {"FreeEntPrivateData", Slot(&IVEngineServer::FreeEntPrivateData), 24},
             {"SaveAllocMemory", Slot(&IVEngineServer::SaveAllocMemory), 25},
             {"SaveFreeMemory", Slot(&IVEngineServer::SaveFreeMemory), 26},
             {"EmitAmbientSound", Slot(&IVEngineServer::EmitAmbientSound), 27},
             {"FadeClientVolume", Slot(&IVEngineServer::FadeClientVolume), 28},
             {"SentenceGroupPick", Slot(&IVEngineServer::SentenceGroupPick), 29},
             {"SentenceGroupPickSequential", Slot(&IVEngineServer::SentenceGroupPickSequential), 30},
             {"SentenceIndexFromName", Slot(&IVEngineServer::SentenceIndexFromName), 31},
             {"SentenceNameFromIndex", Slot(&IVEngineServer::SentenceNameFromIndex), 32},
             {"SentenceGroupIndexFromName", Slot(&IVEngineServer::SentenceGroupIndexFromName), 33},
             {"SentenceGroupNameFromIndex", Slot(&IVEngineServer::SentenceGroupNameFromIndex), 34},
             {"SentenceLength", Slot(&IVEngineServer::SentenceLength), 35},
             {"ServerCommand", Slot(&IVEngineServer::ServerCommand), 36},
             {"ServerExecute", Slot(&IVEngineServer::ServerExecute), 37},
             {"ClientCommand", Slot(&IVEngineServer::ClientCommand), 38},
             {"LightStyle", Slot(&IVEngineServer::LightStyle), 39},
             {"StaticDecal", Slot(&IVEngineServer::StaticDecal), 40},
             {"Message_DetermineMulticastRecipients", Slot(&IVEngineServer::Message_DetermineMulticastRecipients), 41},
             {"EntityMessageBegin", Slot(&IVEngineServer::EntityMessageBegin), 42},
             {"UserMessageBegin", Slot(&IVEngineServer::UserMessageBegin), 43},
             {"MessageEnd", Slot(&IVEngineServer::MessageEnd), 44},
             {"ClientPrintf", Slot(&IVEngineServer::ClientPrintf), 45},
             {"Con_NPrintf", Slot(&IVEngineServer::Con_NPrintf), 46},
             {"Con_NXPrintf", Slot(&IVEngineServer::Con_NXPrintf), 47},
             {"SetView", Slot(&IVEngineServer::SetView), 48},
             {"Time", Slot(&IVEngineServer::Time), 49},
             {"CrosshairAngle", Slot(&IVEngineServer::CrosshairAngle), 50},
             {"GetGameDir", Slot(&IVEngineServer::GetGameDir), 51},
             {"CompareFileTime", Slot(&IVEngineServer::CompareFileTime), 52},
             {"LockNetworkStringTables", Slot(&IVEngineServer::LockNetworkStringTables), 53},
             {"CreateFakeClient", Slot(&IVEngineServer::CreateFakeClient), 54},
             {"GetClientConVarValue", Slot(&IVEngineServer::GetClientConVarValue), 55},
             {"ParseFile", Slot(&IVEngineServer::ParseFile), 56},
             {"CopyFile", Slot(&IVEngineServer::CopyFile), 57},
             {"ResetPVS", Slot(&IVEngineServer::ResetPVS), 58},
             {"AddOriginToPVS", Slot(&IVEngineServer::AddOriginToPVS), 59},
             {"SetAreaPortalState", Slot(&IVEngineServer::SetAreaPortalState), 60},
             {"PlaybackTempEntity", Slot(&IVEngineServer::PlaybackTempEntity), 61},
             {"CheckHeadnodeVisible", Slot(&IVEngineServer::CheckHeadnodeVisible), 62},
             {"CheckAreasConnected", Slot(&IVEngineServer::CheckAreasConnected), 63},
             {"GetArea", Slot(&IVEngineServer::GetArea), 64},
             {"GetAreaBits", Slot(&IVEngineServer::GetAreaBits), 65},
             {"GetAreaPortalPlane", Slot(&IVEngineServer::GetAreaPortalPlane), 66},
             {"LoadGameState", Slot(&IVEngineServer::LoadGameState), 67},
             {"LoadAdjacentEnts", Slot(&IVEngineServer::LoadAdjacentEnts), 68},
             {"ClearSaveDir", Slot(&IVEngineServer::ClearSaveDir), 69},
             {"GetMapEntitiesString", Slot(&IVEngineServer::GetMapEntitiesString), 70},
             {"TextMessageGet", Slot(&IVEngineServer::TextMessageGet), 71},
             {"LogPrint", Slot(&IVEngineServer::LogPrint), 72},
             {"BuildEntityClusterList", Slot(&IVEngineServer::BuildEntityClusterList), 73},
             {"SolidMoved", Slot(&IVEngineServer::SolidMoved), 74},
             {"TriggerMoved", Slot(&IVEngineServer::TriggerMoved), 75},
             {"CreateSpatialPartition", Slot(&IVEngineServer::CreateSpatialPartition), 76},
             {"DestroySpatialPartition", Slot(&IVEngineServer::DestroySpatialPartition), 77},
             {"DrawMapToScratchPad", Slot(&IVEngineServer::DrawMapToScratchPad), 78},
             {"GetEntityTransmitBitsForClient", Slot(&IVEngineServer::GetEntityTransmitBitsForClient), 79},
             {"IsPaused", Slot(&IVEngineServer::IsPaused), 80},
             {"ForceExactFile", Slot(&IVEngineServer::ForceExactFile), 81},
             {"ForceModelBounds", Slot(&IVEngineServer::ForceModelBounds), 82},
             {"ClearSaveDirAfterClientLoad", Slot(&IVEngineServer::ClearSaveDirAfterClientLoad), 83},
             {"SetFakeClientConVarValue", Slot(&IVEngineServer::SetFakeClientConVarValue), 84},
             {"ForceSimpleMaterial", Slot(&IVEngineServer::ForceSimpleMaterial), 85},
             {"IsInCommentaryMode", Slot(&IVEngineServer::IsInCommentaryMode), 86},
             {"SetAreaPortalStates", Slot(&IVEngineServer::SetAreaPortalStates), 87},
             {"NotifyEdictFlagsChange", Slot(&IVEngineServer::NotifyEdictFlagsChange), 88},
             {"GetPrevCheckTransmitInfo", Slot(&IVEngineServer::GetPrevCheckTransmitInfo), 89},
             {"GetSharedEdictChangeInfo", Slot(&IVEngineServer::GetSharedEdictChangeInfo), 90},
             {"AllowImmediateEdictReuse", Slot(&IVEngineServer::AllowImmediateEdictReuse), 91},
             {"IsInternalBuild", Slot(&IVEngineServer::IsInternalBuild), 92},
             {"GetChangeAccessor", Slot(&IVEngineServer::GetChangeAccessor), 93},
             {"GetMostRecentlyLoadedFileName", Slot(&IVEngineServer::GetMostRecentlyLoadedFileName), 94},
             {"GetSaveFileName", Slot(&IVEngineServer::GetSaveFileName), 95},
             {"MultiplayerEndGame", Slot(&IVEngineServer::MultiplayerEndGame), 96},
             {"ChangeTeam", Slot(&IVEngineServer::ChangeTeam), 97},
             {"CleanUpEntityClusterList", Slot(&IVEngineServer::CleanUpEntityClusterList), 98},
             {"SetAchievementMgr", Slot(&IVEngineServer::SetAchievementMgr), 99},
             {"GetAchievementMgr", Slot(&IVEngineServer::GetAchievementMgr), 100},
             {"GetAppID", Slot(&IVEngineServer::GetAppID), 101},
             {"IsLowViolence", Slot(&IVEngineServer::IsLowViolence), 102},
             {"StartQueryCvarValue", Slot(&IVEngineServer::StartQueryCvarValue), 103},
             {"InsertServerCommand", Slot(&IVEngineServer::InsertServerCommand), 104},
             {"GetPlayerInfo", Slot(&IVEngineServer::GetPlayerInfo), 105},
             {"IsClientFullyAuthenticated", Slot(&IVEngineServer::IsClientFullyAuthenticated), 106},
             {"SetDedicatedServerBenchmarkMode", Slot(&IVEngineServer::SetDedicatedServerBenchmarkMode), 107},
             {"SetGamestatsData", Slot(&IVEngineServer::SetGamestatsData), 108},
             {"GetGamestatsData", Slot(&IVEngineServer::GetGamestatsData), 109},
             {"GetClientSteamID", Slot(&IVEngineServer::GetClientSteamID), 110},
             {"GetGameServerSteamID", Slot(&IVEngineServer::GetGameServerSteamID), 111},
             {"ClientCommandKeyValues", Slot(&IVEngineServer::ClientCommandKeyValues), 112},
             {"GetClientSteamIDByPlayerIndex", Slot(&IVEngineServer::GetClientSteamIDByPlayerIndex), 113},
             {"GetClusterCount", Slot(&IVEngineServer::GetClusterCount), 114},
             {"GetAllClusterBounds", Slot(&IVEngineServer::GetAllClusterBounds), 115},
             {"CreateFakeClientEx", Slot(&IVEngineServer::CreateFakeClientEx), 116},
             {"GetServerVersion", Slot(&IVEngineServer::GetServerVersion), 117},
             {"GetServerTime", Slot(&IVEngineServer::GetServerTime), 118},
             {"GetIServer", Slot(&IVEngineServer::GetIServer), 119},
             {"IsPlayerNameLocked", Slot(&IVEngineServer::IsPlayerNameLocked), 120},
             {"CanPlayerChangeName", Slot(&IVEngineServer::CanPlayerChangeName), 121},
             {"FindMap", Slot(&IVEngineServer::FindMap), 122},
             {"SetPausedForced", Slot(&IVEngineServer::SetPausedForced), 123},
         }},
        {"IServerGameDLL",
         {
             {"DLLInit", Slot(&IServerGameDLL::DLLInit), 0},
             {"ReplayInit", Slot(&IServerGameDLL::ReplayInit), 1},
             {"GameInit", Slot(&IServerGameDLL::GameInit), 2},
             {"LevelInit", Slot(&IServerGameDLL::LevelInit), 3},
             {"ServerActivate", Slot(&IServerGameDLL::ServerActivate), 4},
             {"GameFrame", Slot(&IServerGameDLL::GameFrame), 5},
             {"PreClientUpdate", Slot(&IServerGameDLL::PreClientUpdate), 6},
             {"LevelShutdown", Slot(&IServerGameDLL::LevelShutdown), 7},
             {"GameShutdown", Slot(&IServerGameDLL::GameShutdown), 8},
             {"DLLShutdown", Slot(&IServerGameDLL::DLLShutdown), 9},
             {"GetTickInterval", Slot(&IServerGameDLL::GetTickInterval), 10},
             {"GetAllServerClasses", Slot(&IServerGameDLL::GetAllServerClasses), 11},
             {"GetGameDescription", Slot(&IServerGameDLL::GetGameDescription), 12},
             {"CreateNetworkStringTables", Slot(&IServerGameDLL::CreateNetworkStringTables), 13},
             {"SaveInit", Slot(&IServerGameDLL::SaveInit), 14},
             {"SaveWriteFields", Slot(&IServerGameDLL::SaveWriteFields), 15},
             {"SaveReadFields", Slot(&IServerGameDLL::SaveReadFields), 16},
             {"SaveGlobalState", Slot(&IServerGameDLL::SaveGlobalState), 17},
             {"RestoreGlobalState", Slot(&IServerGameDLL::RestoreGlobalState), 18},
             {"PreSave", Slot(&IServerGameDLL::PreSave), 19},
             {"Save", Slot(&IServerGameDLL::Save), 20},
             {"GetSaveComment", Slot(&IServerGameDLL::GetSaveComment), 21},
             {"WriteSaveHeaders", Slot(&IServerGameDLL::WriteSaveHeaders), 22},
             {"ReadRestoreHeaders", Slot(&IServerGameDLL::ReadRestoreHeaders), 23},
             {"Restore", Slot(&IServerGameDLL::Restore), 24},
             {"IsRestoring", Slot(&IServerGameDLL::IsRestoring), 25},
             {"CreateEntityTransitionList", Slot(&IServerGameDLL::CreateEntityTransitionList), 26},
             {"BuildAdjacentMapList", Slot(&IServerGameDLL::BuildAdjacentMapList), 27},
             {"GetUserMessageInfo", Slot(&IServerGameDLL::GetUserMessageInfo), 28},
             {"GetStandardSendProxies", Slot(&IServerGameDLL::GetStandardSendProxies), 29},
             {"PostInit", Slot(&IServerGameDLL::PostInit), 30},
             {"Think", Slot(&IServerGameDLL::Think), 31},
             {"PreSaveGameLoaded", Slot(&IServerGameDLL::PreSaveGameLoaded), 32},
             {"ShouldHideServer", Slot(&IServerGameDLL::ShouldHideServer), 33},
             {"InvalidateMdlCache", Slot(&IServerGameDLL::InvalidateMdlCache), 34},
             {"OnQueryCvarValueFinished", Slot(&IServerGameDLL::OnQueryCvarValueFinished), 35},
             {"GameServerSteamAPIActivated", Slot(&IServerGameDLL::GameServerSteamAPIActivated), 36},
             {"GameServerSteamAPIShutdown", Slot(&IServerGameDLL::GameServerSteamAPIShutdown), 37},
             {"SetServerHibernation", Slot(&IServerGameDLL::SetServerHibernation), 38},
             {"GetServerGCLobby", Slot(&IServerGameDLL::GetServerGCLobby), 39},
             {"GetServerBrowserMapOverride", Slot(&IServerGameDLL::GetServerBrowserMapOverride), 40},
             {"GetServerBrowserGameData", Slot(&IServerGameDLL::GetServerBrowserGameData), 41},
             {"Status", Slot(&IServerGameDLL::Status), 42},
             {"PrepareLevelResources", Slot(&IServerGameDLL::PrepareLevelResources), 43},
             {"AsyncPrepareLevelResources", Slot(&IServerGameDLL::AsyncPrepareLevelResources), 44},
             {"CanProvideLevel", Slot(&IServerGameDLL::CanProvideLevel), 45},
             {"IsManualMapChangeOkay", Slot(&IServerGameDLL::IsManualMapChangeOkay), 46},
             {"GetWorkshopMap", Slot(&IServerGameDLL::GetWorkshopMap), 47},
         }},
        {"IServerGameEnts",
         {
             {"SetDebugEdictBase", Slot(&IServerGameEnts::SetDebugEdictBase), 2},
             {"MarkEntitiesAsTouching", Slot(&IServerGameEnts::MarkEntitiesAsTouching), 3},
             {"FreeContainingEntity", Slot(&IServerGameEnts::FreeContainingEntity), 4},
             {"BaseEntityToEdict", Slot(&IServerGameEnts::BaseEntityToEdict), 5},
             {"EdictToBaseEntity", Slot(&IServerGameEnts::EdictToBaseEntity), 6},
             {"CheckTransmit", Slot(&IServerGameEnts::CheckTransmit), 7},
         }},
        {"IPlayerInfoManager",
         {
             {"GetPlayerInfo", Slot(&IPlayerInfoManager::GetPlayerInfo), 0},
             {"GetGlobalVars", Slot(&IPlayerInfoManager::GetGlobalVars), 1},
         }},
        {"IPlayerInfo",
         {
             {"GetName", Slot(&IPlayerInfo::GetName), 0},
             {"GetUserID", Slot(&IPlayerInfo::GetUserID), 1},
             {"GetNetworkIDString", Slot(&IPlayerInfo::GetNetworkIDString), 2},
             {"GetTeamIndex", Slot(&IPlayerInfo::GetTeamIndex), 3},
             {"ChangeTeam", Slot(&IPlayerInfo::ChangeTeam), 4},
             {"GetFragCount", Slot(&IPlayerInfo::GetFragCount), 5},
             {"GetDeathCount", Slot(&IPlayerInfo::GetDeathCount), 6},
             {"IsConnected", Slot(&IPlayerInfo::IsConnected), 7},
             {"GetArmorValue", Slot(&IPlayerInfo::GetArmorValue), 8},
             {"IsHLTV", Slot(&IPlayerInfo::IsHLTV), 9},
             {"IsPlayer", Slot(&IPlayerInfo::IsPlayer), 10},
             {"IsFakeClient", Slot(&IPlayerInfo::IsFakeClient), 11},
             {"IsDead", Slot(&IPlayerInfo::IsDead), 12},
             {"IsInAVehicle", Slot(&IPlayerInfo::IsInAVehicle), 13},
             {"IsObserver", Slot(&IPlayerInfo::IsObserver), 14},
             {"GetAbsOrigin", Slot(&IPlayerInfo::GetAbsOrigin), 15},
             {"GetAbsAngles", Slot(&IPlayerInfo::GetAbsAngles), 16},
             {"GetPlayerMins", Slot(&IPlayerInfo::GetPlayerMins), 17},
             {"GetPlayerMaxs", Slot(&IPlayerInfo::GetPlayerMaxs), 18},
             {"GetWeaponName", Slot(&IPlayerInfo::GetWeaponName), 19},
             {"GetModelName", Slot(&IPlayerInfo::GetModelName), 20},
             {"GetHealth", Slot(&IPlayerInfo::GetHealth), 21},
             {"GetMaxHealth", Slot(&IPlayerInfo::GetMaxHealth), 22},
             {"GetLastUserCommand", Slot(&IPlayerInfo::GetLastUserCommand), 23},
             {"IsReplay", Slot(&IPlayerInfo::IsReplay), 24},
         }},
        {"IGameEventManager2",
         {
             {"LoadEventsFromFile", Slot(&IGameEventManager2::LoadEventsFromFile), 2},
             {"Reset", Slot(&IGameEventManager2::Reset), 3},
             {"AddListener", Slot(&IGameEventManager2::AddListener), 4},
             {"FindListener", Slot(&IGameEventManager2::FindListener), 5},
             {"RemoveListener", Slot(&IGameEventManager2::RemoveListener), 6},
             {"CreateEvent", Slot(&IGameEventManager2::CreateEvent), 7},
             {"FireEvent", Slot(&IGameEventManager2::FireEvent), 8},
             {"FireEventClientSide", Slot(&IGameEventManager2::FireEventClientSide), 9},
             {"DuplicateEvent", Slot(&IGameEventManager2::DuplicateEvent), 10},
             {"FreeEvent", Slot(&IGameEventManager2::FreeEvent), 11},
             {"SerializeEvent", Slot(&IGameEventManager2::SerializeEvent), 12},
             {"UnserializeEvent", Slot(&IGameEventManager2::UnserializeEvent), 13},
         }},
        {"IGameEvent",
         {
             {"GetName", Slot(&IGameEvent::GetName), 2},          {"IsReliable", Slot(&IGameEvent::IsReliable), 3},
             {"IsLocal", Slot(&IGameEvent::IsLocal), 4},          {"IsEmpty", Slot(&IGameEvent::IsEmpty), 5},
             {"GetBool", Slot(&IGameEvent::GetBool), 6},          {"GetInt", Slot(&IGameEvent::GetInt), 7},
             {"GetFloat", Slot(&IGameEvent::GetFloat), 8},        {"GetString", Slot(&IGameEvent::GetString), 9},
             {"SetBool", Slot(&IGameEvent::SetBool), 10},         {"SetInt", Slot(&IGameEvent::SetInt), 11},
             {"SetFloat", Slot(&IGameEvent::SetFloat), 12},       {"SetString", Slot(&IGameEvent::SetString), 13},
             {"GetUint64", Slot(&IGameEvent::GetUint64), 14},     {"GetWString", Slot(&IGameEvent::GetWString), 15},
             {"GetPtr", Slot(&IGameEvent::GetPtr), 16},           {"SetUint64", Slot(&IGameEvent::SetUint64), 17},
             {"SetWString", Slot(&IGameEvent::SetWString), 18},   {"SetPtr", Slot(&IGameEvent::SetPtr), 19},
             {"GetDataKeys", Slot(&IGameEvent::GetDataKeys), 20}, {"ForEventData", Slot(&IGameEvent::ForEventData), 21},
         }},
        {"IServerPluginHelpers",
         {
             {"CreateMessage", Slot(&IServerPluginHelpers::CreateMessage), 0},
             {"ClientCommand", Slot(&IServerPluginHelpers::ClientCommand), 1},
             {"StartQueryCvarValue", Slot(&IServerPluginHelpers::StartQueryCvarValue), 2},
         }},
        {"IEngineTrace",
         {
             {"GetPointContents", Slot(&IEngineTrace::GetPointContents), 0},
             {"GetPointContents_Collideable", Slot(&IEngineTrace::GetPointContents_Collideable), 1},
             {"ClipRayToEntity", Slot(&IEngineTrace::ClipRayToEntity), 2},
             {"ClipRayToCollideable", Slot(&IEngineTrace::ClipRayToCollideable), 3},
             {"TraceRay", Slot(&IEngineTrace::TraceRay), 4},
             {"SetupLeafAndEntityListRay", Slot(&IEngineTrace::SetupLeafAndEntityListRay), 5},
             {"SetupLeafAndEntityListBox", Slot(&IEngineTrace::SetupLeafAndEntityListBox), 6},
             {"TraceRayAgainstLeafAndEntityList", Slot(&IEngineTrace::TraceRayAgainstLeafAndEntityList), 7},
             {"SweepCollideable", Slot(&IEngineTrace::SweepCollideable), 8},
             {"EnumerateEntities (ray)",
              Slot(static_cast<void (IEngineTrace::*)(const Ray_t &, bool, IEntityEnumerator *)>(
                  &IEngineTrace::EnumerateEntities)),
              9},
             {"EnumerateEntities (box mins/maxs)",
              Slot(static_cast<void (IEngineTrace::*)(const Vector &, const Vector &, IEntityEnumerator *)>(
                  &IEngineTrace::EnumerateEntities)),
              10},
             {"GetCollideable", Slot(&IEngineTrace::GetCollideable), 11},
             {"GetStatByIndex", Slot(&IEngineTrace::GetStatByIndex), 12},
             {"GetBrushesInAABB", Slot(&IEngineTrace::GetBrushesInAABB), 13},
             {"GetCollidableFromDisplacementsInAABB", Slot(&IEngineTrace::GetCollidableFromDisplacementsInAABB), 14},
             {"GetBrushInfo", Slot(&IEngineTrace::GetBrushInfo), 15},
             {"PointOutsideWorld", Slot(&IEngineTrace::PointOutsideWorld), 16},
             {"GetLeafContainingPoint", Slot(&IEngineTrace::GetLeafContainingPoint), 17},
         }},
        {"ITraceFilter",
         {
             {"ShouldHitEntity", Slot(&ITraceFilter::ShouldHitEntity), 0},
             {"GetTraceType", Slot(&ITraceFilter::GetTraceType), 1},
         }},
        {"IVoiceServer",
         {
             {"GetClientListening", Slot(&IVoiceServer::GetClientListening), 2},
             {"SetClientListening", Slot(&IVoiceServer::SetClientListening), 3},
             {"SetClientProximity", Slot(&IVoiceServer::SetClientProximity), 4},
         }},
        {"IGameMovement",
         {
             {"ProcessMovement", Slot(&IGameMovement::ProcessMovement), 2},
             {"StartTrackPredictionErrors", Slot(&IGameMovement::StartTrackPredictionErrors), 3},
             {"FinishTrackPredictionErrors", Slot(&IGameMovement::FinishTrackPredictionErrors), 4},
             {"DiffPrint", Slot(&IGameMovement::DiffPrint), 5},
             {"GetPlayerMins", Slot(&IGameMovement::GetPlayerMins), 6},
             {"GetPlayerMaxs", Slot(&IGameMovement::GetPlayerMaxs), 7},
             {"GetPlayerViewOffset", Slot(&IGameMovement::GetPlayerViewOffset), 8},
         }},
        {"ICvar",
         {
             {"Connect", Slot(&ICvar::Connect), 0},
             {"Disconnect", Slot(&ICvar::Disconnect), 1},
             {"QueryInterface", Slot(&ICvar::QueryInterface), 2},
             {"Init", Slot(&ICvar::Init), 3},
             {"Shutdown", Slot(&ICvar::Shutdown), 4},
             {"AllocateDLLIdentifier", Slot(&ICvar::AllocateDLLIdentifier), 5},
             {"RegisterConCommand", Slot(&ICvar::RegisterConCommand), 6},
             {"UnregisterConCommand", Slot(&ICvar::UnregisterConCommand), 7},
             {"UnregisterConCommands", Slot(&ICvar::UnregisterConCommands), 8},
             {"GetCommandLineValue", Slot(&ICvar::GetCommandLineValue), 9},
             {"FindCommandBase (non-const)",
              Slot(static_cast<ConCommandBase *(ICvar::*)(const char *)>(&ICvar::FindCommandBase)), 10},
             {"FindCommandBase (const)",
              Slot(static_cast<const ConCommandBase *(ICvar::*)(const char *) const>(&ICvar::FindCommandBase)), 11},
             {"FindVar (non-const)", Slot(static_cast<ConVar *(ICvar::*)(const char *)>(&ICvar::FindVar)), 12},
             {"FindVar (const)", Slot(static_cast<const ConVar *(ICvar::*)(const char *) const>(&ICvar::FindVar)), 13},
             {"FindCommand (non-const)", Slot(static_cast<ConCommand *(ICvar::*)(const char *)>(&ICvar::FindCommand)),
              14},
             {"FindCommand (const)",
              Slot(static_cast<const ConCommand *(ICvar::*)(const char *) const>(&ICvar::FindCommand)), 15},
             {"GetCommands (non-const)", Slot(static_cast<ConCommandBase *(ICvar::*)()>(&ICvar::GetCommands)), 16},
             {"GetCommands (const)", Slot(static_cast<const ConCommandBase *(ICvar::*)() const>(&ICvar::GetCommands)),
              17},
             {"InstallGlobalChangeCallback", Slot(&ICvar::InstallGlobalChangeCallback), 18},
             {"RemoveGlobalChangeCallback", Slot(&ICvar::RemoveGlobalChangeCallback), 19},
             {"CallGlobalChangeCallbacks", Slot(&ICvar::CallGlobalChangeCallbacks), 20},
             {"InstallConsoleDisplayFunc", Slot(&ICvar::InstallConsoleDisplayFunc), 21},
             {"RemoveConsoleDisplayFunc", Slot(&ICvar::RemoveConsoleDisplayFunc), 22},
             {"ConsoleColorPrintf", Slot(&ICvar::ConsoleColorPrintf), 23},
             {"ConsolePrintf", Slot(&ICvar::ConsolePrintf), 24},
             {"ConsoleDPrintf", Slot(&ICvar::ConsoleDPrintf), 25},
             {"RevertFlaggedConVars", Slot(&ICvar::RevertFlaggedConVars), 26},
             {"InstallCVarQuery", Slot(&ICvar::InstallCVarQuery), 27},
             {"IsMaterialThreadSetAllowed", Slot(&ICvar::IsMaterialThreadSetAllowed), 28},
             {"QueueMaterialThreadSetValue (text)",
              Slot(static_cast<void (ICvar::*)(ConVar *, const char *)>(&ICvar::QueueMaterialThreadSetValue)), 29},
             {"QueueMaterialThreadSetValue (int)",
              Slot(static_cast<void (ICvar::*)(ConVar *, int)>(&ICvar::QueueMaterialThreadSetValue)), 30},
             {"QueueMaterialThreadSetValue (float)",
              Slot(static_cast<void (ICvar::*)(ConVar *, float)>(&ICvar::QueueMaterialThreadSetValue)), 31},
             {"HasQueuedMaterialThreadConVarSets", Slot(&ICvar::HasQueuedMaterialThreadConVarSets), 32},
             {"ProcessQueuedMaterialThreadConVarSets", Slot(&ICvar::ProcessQueuedMaterialThreadConVarSets), 33},
             {"FactoryInternalIterator", Slot(&ICvar::FactoryInternalIterator), 34},
         }},
        {"IFileSystem",
         {
             {"Connect", Slot(&IFileSystem::Connect), 0},
             {"Disconnect", Slot(&IFileSystem::Disconnect), 1},
             {"QueryInterface", Slot(&IFileSystem::QueryInterface), 2},
             {"Init", Slot(&IFileSystem::Init), 3},
             {"Shutdown", Slot(&IFileSystem::Shutdown), 4},
             {"IsSteam", Slot(&IFileSystem::IsSteam), 5},
             {"MountSteamContent", Slot(&IFileSystem::MountSteamContent), 6},
             {"AddSearchPath", Slot(&IFileSystem::AddSearchPath), 7},
             {"RemoveSearchPath", Slot(&IFileSystem::RemoveSearchPath), 8},
             {"RemoveAllSearchPaths", Slot(&IFileSystem::RemoveAllSearchPaths), 9},
             {"RemoveSearchPaths", Slot(&IFileSystem::RemoveSearchPaths), 10},
             {"MarkPathIDByRequestOnly", Slot(&IFileSystem::MarkPathIDByRequestOnly), 11},
             {"RelativePathToFullPath", Slot(&IFileSystem::RelativePathToFullPath), 12},
             {"GetSearchPath", Slot(&IFileSystem::GetSearchPath), 13},
             {"AddPackFile", Slot(&IFileSystem::AddPackFile), 14},
             {"RemoveFile", Slot(&IFileSystem::RemoveFile), 15},
             {"RenameFile", Slot(&IFileSystem::RenameFile), 16},
             {"CreateDirHierarchy", Slot(&IFileSystem::CreateDirHierarchy), 17},
             {"IsDirectory", Slot(&IFileSystem::IsDirectory), 18},
             {"FileTimeToString", Slot(&IFileSystem::FileTimeToString), 19},
             {"SetBufferSize", Slot(&IFileSystem::SetBufferSize), 20},
             {"IsOk", Slot(&IFileSystem::IsOk), 21},
             {"EndOfFile", Slot(&IFileSystem::EndOfFile), 22},
             {"ReadLine", Slot(&IFileSystem::ReadLine), 23},
             {"FPrintf", Slot(&IFileSystem::FPrintf), 24},
             {"LoadModule", Slot(&IFileSystem::LoadModule), 25},
             {"UnloadModule", Slot(&IFileSystem::UnloadModule), 26},
             {"FindFirst", Slot(&IFileSystem::FindFirst), 27},
             {"FindNext", Slot(&IFileSystem::FindNext), 28},
             {"FindIsDirectory", Slot(&IFileSystem::FindIsDirectory), 29},
             {"FindClose", Slot(&IFileSystem::FindClose), 30},
             {"FindFirstEx", Slot(&IFileSystem::FindFirstEx), 31},
             {"GetLocalPath", Slot(&IFileSystem::GetLocalPath), 32},
             {"FullPathToRelativePath", Slot(&IFileSystem::FullPathToRelativePath), 33},
             {"GetCurrentDirectory", Slot(&IFileSystem::GetCurrentDirectory), 34},
             {"FindOrAddFileName", Slot(&IFileSystem::FindOrAddFileName), 35},
             {"String", Slot(&IFileSystem::String), 36},
             {"AsyncReadMultiple", Slot(&IFileSystem::AsyncReadMultiple), 37},
             {"AsyncAppend", Slot(&IFileSystem::AsyncAppend), 38},
             {"AsyncAppendFile", Slot(&IFileSystem::AsyncAppendFile), 39},
             {"AsyncFinishAll", Slot(&IFileSystem::AsyncFinishAll), 40},
             {"AsyncFinishAllWrites", Slot(&IFileSystem::AsyncFinishAllWrites), 41},
             {"AsyncFlush", Slot(&IFileSystem::AsyncFlush), 42},
             {"AsyncSuspend", Slot(&IFileSystem::AsyncSuspend), 43},
             {"AsyncResume", Slot(&IFileSystem::AsyncResume), 44},
             {"AsyncAddFetcher", Slot(&IFileSystem::AsyncAddFetcher), 45},
             {"AsyncRemoveFetcher", Slot(&IFileSystem::AsyncRemoveFetcher), 46},
             {"AsyncBeginRead", Slot(&IFileSystem::AsyncBeginRead), 47},
             {"AsyncEndRead", Slot(&IFileSystem::AsyncEndRead), 48},
             {"AsyncFinish", Slot(&IFileSystem::AsyncFinish), 49},
             {"AsyncGetResult", Slot(&IFileSystem::AsyncGetResult), 50},
             {"AsyncAbort", Slot(&IFileSystem::AsyncAbort), 51},
             {"AsyncStatus", Slot(&IFileSystem::AsyncStatus), 52},
             {"AsyncSetPriority", Slot(&IFileSystem::AsyncSetPriority), 53},
             {"AsyncAddRef", Slot(&IFileSystem::AsyncAddRef), 54},
             {"AsyncRelease", Slot(&IFileSystem::AsyncRelease), 55},
             {"WaitForResources", Slot(&IFileSystem::WaitForResources), 56},
             {"GetWaitForResourcesProgress", Slot(&IFileSystem::GetWaitForResourcesProgress), 57},
             {"CancelWaitForResources", Slot(&IFileSystem::CancelWaitForResources), 58},
             {"HintResourceNeed", Slot(&IFileSystem::HintResourceNeed), 59},
             {"IsFileImmediatelyAvailable", Slot(&IFileSystem::IsFileImmediatelyAvailable), 60},
             {"GetLocalCopy", Slot(&IFileSystem::GetLocalCopy), 61},
             {"PrintOpenedFiles", Slot(&IFileSystem::PrintOpenedFiles), 62},
             {"PrintSearchPaths", Slot(&IFileSystem::PrintSearchPaths), 63},
             {"SetWarningFunc", Slot(&IFileSystem::SetWarningFunc), 64},
             {"SetWarningLevel", Slot(&IFileSystem::SetWarningLevel), 65},
             {"AddLoggingFunc", Slot(&IFileSystem::AddLoggingFunc), 66},
             {"RemoveLoggingFunc", Slot(&IFileSystem::RemoveLoggingFunc), 67},
             {"GetFilesystemStatistics", Slot(&IFileSystem::GetFilesystemStatistics), 68},
             {"OpenEx", Slot(&IFileSystem::OpenEx), 69},
             {"ReadEx", Slot(&IFileSystem::ReadEx), 70},
             {"ReadFileEx", Slot(&IFileSystem::ReadFileEx), 71},
             {"FindFileName", Slot(&IFileSystem::FindFileName), 72},
             {"SetupPreloadData", Slot(&IFileSystem::SetupPreloadData), 73},
             {"DiscardPreloadData", Slot(&IFileSystem::DiscardPreloadData), 74},
             {"LoadCompiledKeyValues", Slot(&IFileSystem::LoadCompiledKeyValues), 75},
             {"LoadKeyValues (returns new KeyValues)",
              Slot(static_cast<KeyValues *(IFileSystem::*)(KeyValuesPreloadType_t, const char *, const char *)>(
                  &IFileSystem::LoadKeyValues)),
              76},
             {"LoadKeyValues (fills given KeyValues)",
              Slot(static_cast<bool (IFileSystem::*)(KeyValues &, KeyValuesPreloadType_t, const char *, const char *)>(
                  &IFileSystem::LoadKeyValues)),
              77},
             {"ExtractRootKeyName", Slot(&IFileSystem::ExtractRootKeyName), 78},
             {"AsyncWrite", Slot(&IFileSystem::AsyncWrite), 79},
             {"AsyncWriteFile", Slot(&IFileSystem::AsyncWriteFile), 80},
             {"AsyncReadMultipleCreditAlloc", Slot(&IFileSystem::AsyncReadMultipleCreditAlloc), 81},
             {"GetFileTypeForFullPath", Slot(&IFileSystem::GetFileTypeForFullPath), 82},
             {"ReadToBuffer", Slot(&IFileSystem::ReadToBuffer), 83},
             {"GetOptimalIOConstraints", Slot(&IFileSystem::GetOptimalIOConstraints), 84},
             {"AllocOptimalReadBuffer", Slot(&IFileSystem::AllocOptimalReadBuffer), 85},
             {"FreeOptimalReadBuffer", Slot(&IFileSystem::FreeOptimalReadBuffer), 86},
             {"BeginMapAccess", Slot(&IFileSystem::BeginMapAccess), 87},
             {"EndMapAccess", Slot(&IFileSystem::EndMapAccess), 88},
             {"FullPathToRelativePathEx", Slot(&IFileSystem::FullPathToRelativePathEx), 89},
             {"GetPathIndex", Slot(&IFileSystem::GetPathIndex), 90},
             {"GetPathTime", Slot(&IFileSystem::GetPathTime), 91},
             {"GetDVDMode", Slot(&IFileSystem::GetDVDMode), 92},
             {"EnableWhitelistFileTracking", Slot(&IFileSystem::EnableWhitelistFileTracking), 93},
             {"RegisterFileWhitelist", Slot(&IFileSystem::RegisterFileWhitelist), 94},
             {"MarkAllCRCsUnverified", Slot(&IFileSystem::MarkAllCRCsUnverified), 95},
             {"CacheFileCRCs", Slot(&IFileSystem::CacheFileCRCs), 96},
             {"CheckCachedFileHash", Slot(&IFileSystem::CheckCachedFileHash), 97},
             {"GetUnverifiedFileHashes", Slot(&IFileSystem::GetUnverifiedFileHashes), 98},
             {"GetWhitelistSpewFlags", Slot(&IFileSystem::GetWhitelistSpewFlags), 99},
             {"SetWhitelistSpewFlags", Slot(&IFileSystem::SetWhitelistSpewFlags), 100},
             {"InstallDirtyDiskReportFunc", Slot(&IFileSystem::InstallDirtyDiskReportFunc), 101},
             {"CreateFileCache", Slot(&IFileSystem::CreateFileCache), 102},
             {"AddFilesToFileCache", Slot(&IFileSystem::AddFilesToFileCache), 103},
             {"IsFileCacheFileLoaded", Slot(&IFileSystem::IsFileCacheFileLoaded), 104},
             {"IsFileCacheLoaded", Slot(&IFileSystem::IsFileCacheLoaded), 105},
             {"DestroyFileCache", Slot(&IFileSystem::DestroyFileCache), 106},
             {"RegisterMemoryFile", Slot(&IFileSystem::RegisterMemoryFile), 107},
             {"UnregisterMemoryFile", Slot(&IFileSystem::UnregisterMemoryFile), 108},
             {"CacheAllVPKFileHashes", Slot(&IFileSystem::CacheAllVPKFileHashes), 109},
             {"CheckVPKFileHash", Slot(&IFileSystem::CheckVPKFileHash), 110},
             {"NotifyFileUnloaded", Slot(&IFileSystem::NotifyFileUnloaded), 111},
             {"GetCaseCorrectFullPath_Ptr", Slot(&IFileSystem::GetCaseCorrectFullPath_Ptr), 112},
             {"SetWriteProtectionEnable", Slot(&IFileSystem::SetWriteProtectionEnable), 113},
             {"GetWriteProtectionEnable", Slot(&IFileSystem::GetWriteProtectionEnable), 114},
         }},
        {"IBaseFileSystem",
         {
             {"Read", Slot(&IBaseFileSystem::Read), 0},
             {"Write", Slot(&IBaseFileSystem::Write), 1},
             {"Open", Slot(&IBaseFileSystem::Open), 2},
             {"Close", Slot(&IBaseFileSystem::Close), 3},
             {"Seek", Slot(&IBaseFileSystem::Seek), 4},
             {"Tell", Slot(&IBaseFileSystem::Tell), 5},
             {"Size (file handle)",
              Slot(static_cast<unsigned int (IBaseFileSystem::*)(FileHandle_t)>(&IBaseFileSystem::Size)), 6},
             {"Size (file name, path id)",
              Slot(static_cast<unsigned int (IBaseFileSystem::*)(const char *, const char *)>(&IBaseFileSystem::Size)),
              7},
             {"Flush", Slot(&IBaseFileSystem::Flush), 8},
             {"Precache", Slot(&IBaseFileSystem::Precache), 9},
             {"FileExists", Slot(&IBaseFileSystem::FileExists), 10},
             {"IsFileWritable", Slot(&IBaseFileSystem::IsFileWritable), 11},
             {"SetFileWritable", Slot(&IBaseFileSystem::SetFileWritable), 12},
             {"GetFileTime", Slot(&IBaseFileSystem::GetFileTime), 13},
             {"ReadFile", Slot(&IBaseFileSystem::ReadFile), 14},
             {"WriteFile", Slot(&IBaseFileSystem::WriteFile), 15},
             {"UnzipFile", Slot(&IBaseFileSystem::UnzipFile), 16},
         }},
        {"INetChannelInfo",
         {
             {"GetName", Slot(&INetChannelInfo::GetName), 0},
             {"GetAddress", Slot(&INetChannelInfo::GetAddress), 1},
             {"GetTime", Slot(&INetChannelInfo::GetTime), 2},
             {"GetTimeConnected", Slot(&INetChannelInfo::GetTimeConnected), 3},
             {"GetBufferSize", Slot(&INetChannelInfo::GetBufferSize), 4},
             {"GetDataRate", Slot(&INetChannelInfo::GetDataRate), 5},
             {"IsLoopback", Slot(&INetChannelInfo::IsLoopback), 6},
             {"IsTimingOut", Slot(&INetChannelInfo::IsTimingOut), 7},
             {"IsPlayback", Slot(&INetChannelInfo::IsPlayback), 8},
             {"GetLatency", Slot(&INetChannelInfo::GetLatency), 9},
             {"GetAvgLatency", Slot(&INetChannelInfo::GetAvgLatency), 10},
             {"GetAvgLoss", Slot(&INetChannelInfo::GetAvgLoss), 11},
             {"GetAvgChoke", Slot(&INetChannelInfo::GetAvgChoke), 12},
             {"GetAvgData", Slot(&INetChannelInfo::GetAvgData), 13},
             {"GetAvgPackets", Slot(&INetChannelInfo::GetAvgPackets), 14},
             {"GetTotalData", Slot(&INetChannelInfo::GetTotalData), 15},
             {"GetSequenceNr", Slot(&INetChannelInfo::GetSequenceNr), 16},
             {"IsValidPacket", Slot(&INetChannelInfo::IsValidPacket), 17},
             {"GetPacketTime", Slot(&INetChannelInfo::GetPacketTime), 18},
             {"GetPacketBytes", Slot(&INetChannelInfo::GetPacketBytes), 19},
             {"GetStreamProgress", Slot(&INetChannelInfo::GetStreamProgress), 20},
             {"GetTimeSinceLastReceived", Slot(&INetChannelInfo::GetTimeSinceLastReceived), 21},
             {"GetCommandInterpolationAmount", Slot(&INetChannelInfo::GetCommandInterpolationAmount), 22},
             {"GetPacketResponseLatency", Slot(&INetChannelInfo::GetPacketResponseLatency), 23},
             {"GetRemoteFramerate", Slot(&INetChannelInfo::GetRemoteFramerate), 24},
             {"GetTimeoutSeconds", Slot(&INetChannelInfo::GetTimeoutSeconds), 25},
         }},
        {"IRecipientFilter",
         {
             {"IsReliable", Slot(&IRecipientFilter::IsReliable), 2},
             {"IsInitMessage", Slot(&IRecipientFilter::IsInitMessage), 3},
             {"GetRecipientCount", Slot(&IRecipientFilter::GetRecipientCount), 4},
             {"GetRecipientIndex", Slot(&IRecipientFilter::GetRecipientIndex), 5},
         }},
        {"IHandleEntity",
         {
             {"SetRefEHandle", Slot(&IHandleEntity::SetRefEHandle), 2},
             {"GetRefEHandle", Slot(&IHandleEntity::GetRefEHandle), 3},
         }},
        {"IServerUnknown",
         {
             {"SetRefEHandle", Slot(&IServerUnknown::SetRefEHandle), 2},
             {"GetRefEHandle", Slot(&IServerUnknown::GetRefEHandle), 3},
             {"GetCollideable", Slot(&IServerUnknown::GetCollideable), 4},
             {"GetNetworkable", Slot(&IServerUnknown::GetNetworkable), 5},
             {"GetBaseEntity", Slot(&IServerUnknown::GetBaseEntity), 6},
         }},
        {"IServerEntity",
         {
             {"SetRefEHandle", Slot(&IServerEntity::SetRefEHandle), 2},
             {"GetRefEHandle", Slot(&IServerEntity::GetRefEHandle), 3},
             {"GetCollideable", Slot(&IServerEntity::GetCollideable), 4},
             {"GetNetworkable", Slot(&IServerEntity::GetNetworkable), 5},
             {"GetBaseEntity", Slot(&IServerEntity::GetBaseEntity), 6},
             {"GetModelIndex", Slot(&IServerEntity::GetModelIndex), 7},
             {"GetModelName", Slot(&IServerEntity::GetModelName), 8},
             {"SetModelIndex", Slot(&IServerEntity::SetModelIndex), 9},
         }},
        {"IServerNetworkable",
         {
             {"GetEntityHandle", Slot(&IServerNetworkable::GetEntityHandle), 0},
             {"GetServerClass", Slot(&IServerNetworkable::GetServerClass), 1},
             {"GetEdict", Slot(&IServerNetworkable::GetEdict), 2},
             {"GetClassName", Slot(&IServerNetworkable::GetClassName), 3},
             {"Release", Slot(&IServerNetworkable::Release), 4},
             {"AreaNum", Slot(&IServerNetworkable::AreaNum), 5},
             {"GetBaseNetworkable", Slot(&IServerNetworkable::GetBaseNetworkable), 6},
             {"GetBaseEntity", Slot(&IServerNetworkable::GetBaseEntity), 7},
             {"GetPVSInfo", Slot(&IServerNetworkable::GetPVSInfo), 8},
         }},
        {"ICommandLine",
         {
             {"CreateCmdLine (one string)",
              Slot(static_cast<void (ICommandLine::*)(const char *)>(&ICommandLine::CreateCmdLine)), 0},
             {"CreateCmdLine (argc, argv)",
              Slot(static_cast<void (ICommandLine::*)(int, char **)>(&ICommandLine::CreateCmdLine)), 1},
             {"GetCmdLine", Slot(&ICommandLine::GetCmdLine), 2},
             {"CheckParm", Slot(&ICommandLine::CheckParm), 3},
             {"RemoveParm", Slot(&ICommandLine::RemoveParm), 4},
             {"AppendParm", Slot(&ICommandLine::AppendParm), 5},
             {"ParmValue (text default)",
              Slot(static_cast<const char *(ICommandLine::*)(const char *, const char *) const>(
                  &ICommandLine::ParmValue)),
              6},
             {"ParmValue (int default)",
              Slot(static_cast<int (ICommandLine::*)(const char *, int) const>(&ICommandLine::ParmValue)), 7},
             {"ParmValue (float default)",
              Slot(static_cast<float (ICommandLine::*)(const char *, float) const>(&ICommandLine::ParmValue)), 8},
             {"ParmCount", Slot(&ICommandLine::ParmCount), 9},
             {"FindParm", Slot(&ICommandLine::FindParm), 10},
             {"GetParm", Slot(&ICommandLine::GetParm), 11},
             {"SetParm", Slot(&ICommandLine::SetParm), 12},
             {"ParmValueByIndex", Slot(&ICommandLine::ParmValueByIndex), 13},
             {"HasParm", Slot(&ICommandLine::HasParm), 14},
             {"GetParms", Slot(&ICommandLine::GetParms), 15},
             {"CreateCmdLine (one string, reload)",
              Slot(static_cast<void (ICommandLine::*)(const char *, bool)>(&ICommandLine::CreateCmdLine)), 16},
             {"CreateCmdLine (argc, argv, reload)",
              Slot(static_cast<void (ICommandLine::*)(int, char **, bool)>(&ICommandLine::CreateCmdLine)), 17},
         }},
        {"IConVar",
         {
             {"SetValue (text)", Slot(static_cast<void (IConVar::*)(const char *)>(&IConVar::SetValue)), 0},
             {"SetValue (float)", Slot(static_cast<void (IConVar::*)(float)>(&IConVar::SetValue)), 1},
             {"SetValue (int)", Slot(static_cast<void (IConVar::*)(int)>(&IConVar::SetValue)), 2},
             {"GetName", Slot(&IConVar::GetName), 3},
             {"IsFlagSet", Slot(&IConVar::IsFlagSet), 4},
         }},
        {"IKeyValuesSystem",
         {
             {"RegisterSizeofKeyValues", Slot(&IKeyValuesSystem::RegisterSizeofKeyValues), 0},
             {"AllocKeyValuesMemory", Slot(&IKeyValuesSystem::AllocKeyValuesMemory), 1},
             {"FreeKeyValuesMemory", Slot(&IKeyValuesSystem::FreeKeyValuesMemory), 2},
             {"GetSymbolForString", Slot(&IKeyValuesSystem::GetSymbolForString), 3},
             {"GetStringForSymbol", Slot(&IKeyValuesSystem::GetStringForSymbol), 4},
             {"AddKeyValuesToMemoryLeakList", Slot(&IKeyValuesSystem::AddKeyValuesToMemoryLeakList), 5},
             {"RemoveKeyValuesFromMemoryLeakList", Slot(&IKeyValuesSystem::RemoveKeyValuesFromMemoryLeakList), 6},
             {"AddFileKeyValuesToCache", Slot(&IKeyValuesSystem::AddFileKeyValuesToCache), 7},
             {"LoadFileKeyValuesFromCache", Slot(&IKeyValuesSystem::LoadFileKeyValuesFromCache), 8},
             {"InvalidateCache", Slot(&IKeyValuesSystem::InvalidateCache), 9},
             {"InvalidateCacheForFile", Slot(&IKeyValuesSystem::InvalidateCacheForFile), 10},
             {"SetKeyValuesExpressionSymbol", Slot(&IKeyValuesSystem::SetKeyValuesExpressionSymbol), 11},
             {"GetKeyValuesExpressionSymbol", Slot(&IKeyValuesSystem::GetKeyValuesExpressionSymbol), 12},
             {"GetSymbolForStringCaseSensitive", Slot(&IKeyValuesSystem::GetSymbolForStringCaseSensitive), 13},
         }},
        {"IConCommandBaseAccessor",
         {{"RegisterConCommandBase", Slot(&IConCommandBaseAccessor::RegisterConCommandBase), 0}}},
        {"ICommandCallback", {{"CommandCallback", Slot(&ICommandCallback::CommandCallback), 0}}},
        {"ICommandCompletionCallback",
         {{"CommandCompletionCallback", Slot(&ICommandCompletionCallback::CommandCompletionCallback), 0}}},
        {"ConCommandBase",
         {
             {"IsCommand", Slot(&ConCommandBase::IsCommand), 2},
             {"IsFlagSet", Slot(&ConCommandBase::IsFlagSet), 3},
             {"AddFlags", Slot(&ConCommandBase::AddFlags), 4},
             {"GetName", Slot(&ConCommandBase::GetName), 5},
             {"GetHelpText", Slot(&ConCommandBase::GetHelpText), 6},
             {"IsRegistered", Slot(&ConCommandBase::IsRegistered), 7},
             {"GetDLLIdentifier", Slot(&ConCommandBase::GetDLLIdentifier), 8},
             {"CreateBase", Slot(&ConCommandBaseProbe::CreateBase), 9},
             {"Init", Slot(&ConCommandBaseProbe::Init), 10},
         }},
        {"ConCommand",
         {
             {"IsCommand", Slot(&ConCommand::IsCommand), 2},
             {"AutoCompleteSuggest", Slot(&ConCommand::AutoCompleteSuggest), 11},
             {"CanAutoComplete", Slot(&ConCommand::CanAutoComplete), 12},
             {"Dispatch", Slot(&ConCommand::Dispatch), 13},
         }},
        {"ConVar",
         {
             {"IsCommand", Slot(&ConVar::IsCommand), 2},
             {"IsFlagSet", Slot(static_cast<bool (ConVar::*)(int) const>(&ConVar::IsFlagSet)), 3},
             {"AddFlags", Slot(&ConVar::AddFlags), 4},
             {"GetName", Slot(static_cast<const char *(ConVar::*)() const>(&ConVar::GetName)), 5},
             {"GetHelpText", Slot(&ConVar::GetHelpText), 6},
             {"IsRegistered", Slot(&ConVar::IsRegistered), 7},
             {"Init", Slot(&ConVarProbe::Init), 10},
             {"SetValue (text)", Slot(static_cast<void (ConVar::*)(const char *)>(&ConVar::SetValue)), 11},
             {"SetValue (float)", Slot(static_cast<void (ConVar::*)(float)>(&ConVar::SetValue)), 12},
             {"SetValue (int)", Slot(static_cast<void (ConVar::*)(int)>(&ConVar::SetValue)), 13},
             {"InternalSetValue", Slot(&ConVarProbe::InternalSetValue), 14},
             {"InternalSetFloatValue", Slot(&ConVarProbe::InternalSetFloatValue), 15},
             {"InternalSetIntValue", Slot(&ConVarProbe::InternalSetIntValue), 16},
             {"ClampValue", Slot(&ConVarProbe::ClampValue), 17},
             {"ChangeStringValue", Slot(&ConVarProbe::ChangeStringValue), 18},
             {"Create", Slot(&ConVarProbe::Create), 19},
             {"InternalSetFloatValue2", Slot(&ConVarProbe::InternalSetFloatValue2), 20},
         }},
    };
}

// An empty fixture: it only ties the test body to its parameter type. There is no set-up and no
// state shared between cases, so they can run alone, filtered or in any order.
class Slots : public ::testing::TestWithParam<SlotCase>
{
};

// Compares the two number columns of one interface. All the work of finding the actual slots has
// been done by SlotCases before the body runs.
TEST_P(Slots, every_method_sits_in_the_engines_slot)
{
    // EXPECT and not ASSERT, so that the loop goes on and reports each wrong row. With an inserted
    // virtual all listed rows after it fail by the same amount, and the first failing row points
    // at the place of the insertion. The row's label has to be streamed in, since gtest by itself
    // prints only the expressions e.nActual and e.nExpected with their values.
    for (const SlotEntry &e : GetParam().slots)
        EXPECT_EQ(e.nActual, e.nExpected) << GetParam().pszInterface << "::" << e.pszMethod;
}

// The lambda names each test after its interface, giving
// Abi/Slots.every_method_sits_in_the_engines_slot/IVEngineServer; without it the tests would be
// numbered, and adding an interface in the middle would rename the later ones. A duplicate name or
// one with a character gtest does not accept makes it abort while registering the tests, before
// any of them runs.
INSTANTIATE_TEST_SUITE_P(Abi, Slots, ::testing::ValuesIn(SlotCases()),
                         [](const ::testing::TestParamInfo<SlotCase> &info)
                         { return std::string(info.param.pszInterface); });

// ---- data layouts ----------------------------------------------------------------------

struct FieldEntry
{
    // The member's name for the failure message. FIELD makes it from the member itself, while the
    // other rows write it by hand. Not each row is a member: "alignof" rows hold an alignment, and
    // the IConVar and IBaseFileSystem rows hold the start of a base class.
    const char *pszField;
    // The figure our headers give: from offsetof, from an address difference, from alignof or from
    // OffsetOfValue. The last gives (size_t)-1 when the value is not in its place, so a failure
    // that prints 4294967295 or 18446744073709551615 means "not found there" and not a real
    // offset.
    size_t nActual;
    // The engine's figure for the architecture being built. In OffsetOfValue rows the same number
    // also stands as the call's last argument, where it says where to look; the two must be
    // changed together, or the row fails even when the layout is right.
    size_t nExpected;
};

// The expected size of one structure and the places of those of its members that are checked. Size
// and offsets complement each other: the offsets show which member moved, the size shows a change
// behind the last listed member.
struct LayoutCase
{
    // Also the last part of the test's name, hence spellings such as CBitVec_MAX_EDICTS for
    // CBitVec<MAX_EDICTS> and KeyValues_engine for CEngineKeyValues. It must be unique within its
    // table and made of letters, digits and underscores.
    const char *pszType;
    // The sizeof our headers give. It matters beyond the members themselves wherever the
    // structures stand in an array: with a wrong size for edict_t, for example, stepping from one
    // edict to the next would miss by more with each step.
    size_t nSize;
    // The engine's size, tail padding included. CBotCmd shows this: its last listed member is at
    // 60 and the expected size is 64.
    size_t nExpectedSize;
    // May be empty, as for CBaseEdict and CBitVec_MAX_EDICTS; then the size alone is checked.
    // Members left out are covered only so far as a change in them moves a listed member or alters
    // the size.
    std::vector<FieldEntry> fields;
};

// The counterpart of the SlotCase printer: gtest picks it by the parameter's type, and it too must
// stay in this namespace to be found.
void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.pszType;
}

#if !defined(__i386__) && !defined(__x86_64__)
#error "the engine's figures are known for i386 and x86_64 only"
#endif
// The i386 figure or the x86_64 one, for the architecture being built.
#define A(i386, x64) (sizeof(void *) == 4 ? (size_t)(i386) : (size_t)(x64))
// Makes one FieldEntry. FIELD(CGlobalVars, pSaveData, A(44, 48)) becomes the name "pSaveData", its
// offsetof and 44 or 48: eleven members of four bytes end at 44, and an eight-byte pointer has to
// move on to 48. The comma within A's brackets does not split the macro's arguments. The member
// has to be accessible from here, as offsetof names it directly; for the others there is
// OffsetOfValue.
#define FIELD(type, field, off)                                                                                        \
    {                                                                                                                  \
#field, offsetof(type, field), off                                                                             \
    }

// Offset of a member found by its value in a constructed object, for members that are not
// public: the value set through the class's own interface must be found at the engine's
// offset.
template <class T, class V> size_t OffsetOfValue(const T &obj, const V &value, size_t nExpected)
{
    // A type that has shrunk could end before the expected place, and the copy below would read
    // past the object. The whole value has to fit: the callback in ConVar on x86_64 needs 112 + 8
    // = 120 bytes, within the 144 of the full class. If it does not fit, the row fails with -1 and
    // nothing is read.
    if (nExpected + sizeof(V) > sizeof(T))
        return (size_t)-1;
    // V is deduced from the probe value, so the type of the variable handed in decides how many
    // bytes are compared. It has to have the member's width: an int for a four-byte count, a
    // pointer for a pointer. A wider type would take in part of the neighbouring member.
    V atOffset;
    // Copied bytewise because the expected place need not hold a V at all when the layout has
    // drifted: it may be badly aligned for V or lie across two members, and reading it through a
    // cast pointer would be undefined.
    memcpy(&atOffset, (const char *)&obj + nExpected, sizeof(V));
    // Only the expected place is looked at; there is no search, so a mismatch says that the member
    // is not there but not where it went. A match is as good as the value is distinctive: two
    // neighbours holding equal values could change places unnoticed, which is why the probes below
    // are filled with differing numbers. Pointers are compared by address, not by the text they
    // point to.
    return atOffset == value ? nExpected : (size_t)-1;
}

// Where a base class's part starts in a derived object (no object needed: only the address
// arithmetic of the conversion).
template <class Derived, class Base> size_t BaseOffset()
{
    // Plain storage of the right size and alignment in place of an object, which lets the function
    // work for abstract classes such as IFileSystem. A real address is needed: converting a null
    // pointer to a base yields null again without adding the offset, and each base would seem to
    // start at 0. Every pair of Derived and Base has its own storage, and no constructor runs in
    // it.
    alignas(Derived) static char s_Storage[sizeof(Derived)];
    // Serves as a starting address only and is never dereferenced, as no Derived lives there.
    const Derived *pDerived = reinterpret_cast<const Derived *>(s_Storage);
    // The conversion adds the base's fixed distance, and taking off the start of the storage
    // leaves that distance. For IFileSystem it is the size of one table pointer, 4 or 8; for
    // IConVar in ConVar it is 24 or 48, just behind the ConCommandBase part. This holds for
    // ordinary bases only: a virtual base is located through the object's table pointer, which is
    // not set up here.
    return (size_t)((const char *)static_cast<const Base *>(pDerived) - s_Storage);
}

// Wanted for its address: it is given to the probe variable as change callback and then looked for
// at the callback's offset. It has to match FnChangeCallback_t, and it does nothing, so a call
// would have no effect on the figures.
void NoCallback(IConVar *, const char *, float) {}
// The same for the command's callback. The parameter type matters, because ConCommand has
// constructors for several kinds of callback and this signature selects the one that takes a
// CCommand.
void NoCommand(const CCommand &) {}

// Fills some probe objects with known values, then lists the types. Public members are measured
// with FIELD, hidden ones by looking for a planted value with OffsetOfValue, base classes with
// BaseOffset. The order within the function matters: the objects must be filled before the values
// are read back, and those before the table is built. The rows take only numbers and string
// literals with them, so the returned table does not point into the probe objects.
[[maybe_unused]] std::vector<LayoutCase> LayoutCases()
{
    // Each argument that ends up in a checked member is recognisable: value 7, minimum -2, maximum
    // 9, a callback and a help text. The value lies between the two bounds, so neither bound comes
    // into play and 7 stays 7. FCVAR_UNREGISTERED keeps the variable out of the list of commands
    // to register, so no running cvar system is needed; FCVAR_NOTIFY adds a second bit to look for
    // in the flags.
    static ConVar s_Var("qx_abi_probe", "7", FCVAR_NOTIFY | FCVAR_UNREGISTERED, "help", true, -2.0f, true, 9.0f,
                        NoCallback);
    // Gives the ConCommand rows a name pointer and a callback to find. It is unregistered for the
    // same reason as the variable above, and it is never dispatched.
    static ConCommand s_Cmd("qx_abi_probe_cmd", NoCommand, "cmd help", FCVAR_UNREGISTERED);
    // Empty until Tokenize fills it. The rows for its buffers depend on that: they take addresses
    // inside the object from its accessors, and without arguments the accessors have no token in
    // the object's own buffers to point to.
    static CCommand s_Args;
    // Three words, with a first one of three letters, so that the count (3) and the size of the
    // first argument with its space (4) differ. The two are neighbouring ints at 0 and 4, and
    // equal numbers would hide a swap.
    s_Args.Tokenize("say hello world");
    // The writer's target. Its 32 bytes are a whole number of four-byte words, the unit bf_write
    // works in, so the byte count in the writer stays 32 and the bit count 256. A length that is
    // no multiple of four would not be kept as given.
    static unsigned char s_Buf[32];
    // Stores the buffer's address, the byte count and the bit count, three of the members looked
    // for below. The row values pData, nBytes and nBits repeat these facts and must follow any
    // change to the buffer.
    static bf_write s_Writer(s_Buf, sizeof(s_Buf));
    // Gives the name member a pointer that is not null, so that there is something to recognise in
    // the writer's last checked field.
    s_Writer.SetDebugName("probe");
    // Moves the write position from 0 to 8 bits. At 0 the position could not be told from any
    // other field that happens to be zero; 8 also differs from the 32 and 256 in the members
    // before it.
    s_Writer.WriteByte(1);
    // Entry 5 with serial number 3: two different numbers, neither zero, so that the packed word
    // shows both the width of the entry part and which part is the lower one.
    static CBaseHandle s_Handle(5, 3);

    // Passing the variable as its base makes OffsetOfValue count from the start of the
    // ConCommandBase part and takes that class's own size as the limit, 24 or 48 and not the 92 or
    // 144 of ConVar. The flags are the tightest case on i386: 20 + 4 is exactly 24.
    const ConCommandBase &base = s_Var;
    // The float members as the constructor should have stored them. They must be floats, not
    // doubles, since the type decides the width compared. The comparison for equality is exact
    // here because 7, -2 and 9 have exact binary forms.
    const float flSeven = 7.0f, flMin = -2.0f, flMax = 9.0f;
    // The integer form of the same default "7". Its bytes differ from those of 7.0f, so the float
    // member at 44 or 84 and the int member right behind it cannot be taken for each other. The
    // flags must repeat those given to the constructor above.
    const int nSeven = 7, nFlags = FCVAR_NOTIFY | FCVAR_UNREGISTERED;
    // These are the pointers held by the object, read through its public getters, and the rows
    // look for the same addresses inside it. A getter that began to return a copy or a computed
    // text would fail its row although the layout had not changed.
    const char *pszName = s_Var.GetName(), *pszHelp = s_Var.GetHelpText(), *pszDefault = s_Var.GetDefault();
    // The current value's text has its own storage, which a change of value may replace. Nothing
    // may therefore set the variable between this line and the table, or the pointer looked for
    // would be out of date.
    const char *pszString = s_Var.GetString(), *pszCmdName = s_Cmd.GetName();
    // A variable that is not linked to another of the same name is its own parent, so the parent
    // member must hold the variable's own address. A link to a registered variable would break
    // this, one more reason for the probe to stay unregistered.
    const ConVar *pParent = &s_Var;
    // The typed variable is necessary: given the bare function name, OffsetOfValue would deduce a
    // function type for V, which has no size and cannot be copied. As a pointer it has the
    // member's width, 4 or 8 bytes.
    const FnChangeCallback_t fnCallback = NoCallback;
    // A pointer variable for the same reason as the change callback. It is looked for at 24 or 48,
    // the first place behind the ConCommandBase part.
    const FnCommandCallback_t fnCommand = NoCommand;
    // What the filled objects should contain: 3 words, 4 characters for "say" with its space, 8
    // bits written, 32 bytes of buffer and 32 * 8 = 256 bits. They are written out and not read
    // from the objects, so changing the command text, the buffer or the write above means changing
    // them here.
    const int nArgc = 3, nArgv0 = 4, nCurBit = 8, nBytes = 32, nBits = 256;
    // The first word's address does two things for CCommand. Its distance from the object's start
    // is the offset of the argument buffer, 520 = 8 + 512, and the same address must be stored as
    // the first element of the pointer array at 1032 = 520 + 512. The sizes then follow from 64
    // pointers: 1032 + 64 * 4 = 1288 and 1032 + 64 * 8 = 1544.
    const char *pszArg0 = s_Args[0], *pszDebug = "probe";
    // The buffer's address as a pointer variable. Handing over s_Buf itself would make V an array
    // of 32 bytes, and its contents would be compared in place of the pointer.
    const unsigned char *pData = s_Buf;
    // The handle as one 32-bit word: the entry number in the lowest NUM_ENT_ENTRY_BITS bits, the
    // serial number above them. It is packed by hand and not asked of the handle, so a change in
    // the class's packing fails the m_Index row as well.
    const uint32_t nHandle = 5 | (3 << NUM_ENT_ENTRY_BITS);

    // The i386 figure, then the x86_64 one.
    return {
        {"CGlobalVars",
         sizeof(CGlobalVars),
         A(88, 112),
         {FIELD(CGlobalVars, realtime, 0),
          FIELD(CGlobalVars, framecount, 4),
          FIELD(CGlobalVars, absoluteframetime, 8),
          FIELD(CGlobalVars, curtime, 12),
          FIELD(CGlobalVars, frametime, 16),
          FIELD(CGlobalVars, maxClients, 20),
          FIELD(CGlobalVars, tickcount, 24),
          FIELD(CGlobalVars, interval_per_tick, 28),
          FIELD(CGlobalVars, interpolation_amount, 32),
          FIELD(CGlobalVars, simTicksThisFrame, 36),
          FIELD(CGlobalVars, network_protocol, 40),
          FIELD(CGlobalVars, pSaveData, A(44, 48)),
          FIELD(CGlobalVars, m_bClient, A(48, 56)),
          FIELD(CGlobalVars, nTimestampNetworkingBase, A(52, 60)),
          FIELD(CGlobalVars, nTimestampRandomizeWindow, A(56, 64)),
          FIELD(CGlobalVars, mapname, A(60, 72)),
          FIELD(CGlobalVars, mapversion, A(64, 80)),
          FIELD(CGlobalVars, startspot, A(68, 88)),
          FIELD(CGlobalVars, eLoadType, A(72, 96)),
          FIELD(CGlobalVars, bMapLoadFailed, A(76, 100)),
          FIELD(CGlobalVars, deathmatch, A(77, 101)),
          FIELD(CGlobalVars, coop, A(78, 102)),
          FIELD(CGlobalVars, teamplay, A(79, 103)),
          FIELD(CGlobalVars, maxEntities, A(80, 104)),
          FIELD(CGlobalVars, serverCount, A(84, 108))}},
        {"CGlobalVarsBase", sizeof(CGlobalVarsBase), A(60, 72), {{"alignof", alignof(CGlobalVarsBase), A(4, 8)}}},
        {"edict_t",
         sizeof(edict_t),
         A(20, 32),
         {FIELD(edict_t, m_fStateFlags, 0), FIELD(edict_t, m_NetworkSerialNumber, 4), FIELD(edict_t, m_EdictIndex, 6),
          FIELD(edict_t, m_pNetworkable, 8), FIELD(edict_t, m_pUnk, A(12, 16)), FIELD(edict_t, freetime, A(16, 24))}},
        {"CBaseEdict", sizeof(CBaseEdict), A(16, 24), {}},
        {"CCheckTransmitInfo",
         sizeof(CCheckTransmitInfo),
         A(8504, 8520),
         {FIELD(CCheckTransmitInfo, m_pClientEnt, 0), FIELD(CCheckTransmitInfo, m_PVS, A(4, 8)),
          FIELD(CCheckTransmitInfo, m_nPVSSize, A(8196, 8200)),
          FIELD(CCheckTransmitInfo, m_pTransmitEdict, A(8200, 8208)),
          FIELD(CCheckTransmitInfo, m_pTransmitAlways, A(8204, 8216)),
          FIELD(CCheckTransmitInfo, m_AreasNetworked, A(8208, 8224)), FIELD(CCheckTransmitInfo, m_Areas, A(8212, 8228)),
          FIELD(CCheckTransmitInfo, m_AreaFloodNums, A(8244, 8260)),
          FIELD(CCheckTransmitInfo, m_nMapAreas, A(8500, 8516))}},
        {"CBitVec_MAX_EDICTS", sizeof(CBitVec<MAX_EDICTS>), 256, {}},
        // No pointers inside: one layout on both architectures.
        {"CMoveData",
         sizeof(CMoveData),
         168,
         {FIELD(CMoveData, m_nPlayerHandle, 4),
          FIELD(CMoveData, m_nImpulseCommand, 8),
          FIELD(CMoveData, m_vecViewAngles, 12),
          FIELD(CMoveData, m_vecAbsViewAngles, 24),
          FIELD(CMoveData, m_nButtons, 36),
          FIELD(CMoveData, m_nOldButtons, 40),
          FIELD(CMoveData, m_flForwardMove, 44),
          FIELD(CMoveData, m_flOldForwardMove, 48),
          FIELD(CMoveData, m_flSideMove, 52),
          FIELD(CMoveData, m_flUpMove, 56),
          FIELD(CMoveData, m_flMaxSpeed, 60),
          FIELD(CMoveData, m_flClientMaxSpeed, 64),
          FIELD(CMoveData, m_vecVelocity, 68),
          FIELD(CMoveData, m_vecAngles, 80),
          FIELD(CMoveData, m_vecOldAngles, 92),
          FIELD(CMoveData, m_outStepHeight, 104),
          FIELD(CMoveData, m_outWishVel, 108),
          FIELD(CMoveData, m_outJumpVel, 120),
          FIELD(CMoveData, m_vecConstraintCenter, 132),
          FIELD(CMoveData, m_flConstraintRadius, 144),
          FIELD(CMoveData, m_flConstraintWidth, 148),
          FIELD(CMoveData, m_flConstraintSpeedFactor, 152),
          FIELD(CMoveData, m_vecAbsOrigin, 156),
          {"alignof", alignof(CMoveData), 4}}},
        {"Vector", sizeof(Vector), 12, {FIELD(Vector, x, 0), FIELD(Vector, y, 4), FIELD(Vector, z, 8)}},
        {"VectorAligned",
         sizeof(VectorAligned),
         16,
         {FIELD(VectorAligned, w, 12), {"alignof", alignof(VectorAligned), 16}}},
        {"Ray_t",
         sizeof(Ray_t),
         80,
         {FIELD(Ray_t, m_Start, 0),
          FIELD(Ray_t, m_Delta, 16),
          FIELD(Ray_t, m_StartOffset, 32),
          FIELD(Ray_t, m_Extents, 48),
          FIELD(Ray_t, m_IsRay, 64),
          FIELD(Ray_t, m_IsSwept, 65),
          {"alignof", alignof(Ray_t), 16}}},
        {"cplane_t",
         sizeof(cplane_t),
         20,
         {FIELD(cplane_t, normal, 0), FIELD(cplane_t, dist, 12), FIELD(cplane_t, type, 16),
          FIELD(cplane_t, signbits, 17), FIELD(cplane_t, pad, 18)}},
        {"csurface_t",
         sizeof(csurface_t),
         A(8, 16),
         {FIELD(csurface_t, name, 0), FIELD(csurface_t, surfaceProps, A(4, 8)), FIELD(csurface_t, flags, A(6, 10))}},
        {"CBaseTrace", sizeof(CBaseTrace), 56, {{"alignof", alignof(CBaseTrace), 4}}},
        {"trace_t",
         sizeof(trace_t),
         A(84, 104),
         {FIELD(trace_t, startpos, 0), FIELD(trace_t, endpos, 12), FIELD(trace_t, plane, 24),
          FIELD(trace_t, fraction, 44), FIELD(trace_t, contents, 48), FIELD(trace_t, dispFlags, 52),
          FIELD(trace_t, allsolid, 54), FIELD(trace_t, startsolid, 55), FIELD(trace_t, fractionleftsolid, 56),
          FIELD(trace_t, surface, A(60, 64)), FIELD(trace_t, hitgroup, A(68, 80)),
          FIELD(trace_t, physicsbone, A(72, 84)), FIELD(trace_t, m_pEnt, A(76, 88)),
          FIELD(trace_t, hitbox, A(80, 96))}},
        {"CBaseHandle",
         sizeof(CBaseHandle),
         4,
         {{"m_Index", OffsetOfValue(s_Handle, nHandle, 0), 0}, {"alignof", alignof(CBaseHandle), 4}}},
        {"bf_write",
         sizeof(bf_write),
         A(24, 32),
         {{"m_pData", OffsetOfValue(s_Writer, pData, 0), 0},
          {"m_nDataBytes", OffsetOfValue(s_Writer, nBytes, A(4, 8)), A(4, 8)},
          {"m_nDataBits", OffsetOfValue(s_Writer, nBits, A(8, 12)), A(8, 12)},
          {"m_iCurBit", OffsetOfValue(s_Writer, nCurBit, A(12, 16)), A(12, 16)},
          {"m_pDebugName", OffsetOfValue(s_Writer, pszDebug, A(20, 24)), A(20, 24)}}},
        {"CCommand",
         sizeof(CCommand),
         A(1288, 1544),
         {{"m_nArgc", OffsetOfValue(s_Args, nArgc, 0), 0},
          {"m_nArgv0Size", OffsetOfValue(s_Args, nArgv0, 4), 4},
          {"m_pArgSBuffer", (size_t)(s_Args.GetCommandString() - (const char *)&s_Args), 8},
          {"m_pArgvBuffer", (size_t)(pszArg0 - (const char *)&s_Args), 520},
          {"m_ppArgv", OffsetOfValue(s_Args, pszArg0, 1032), 1032}}},
        {"ConCommandBase",
         sizeof(ConCommandBase),
         A(24, 48),
         {{"m_pszName", OffsetOfValue(base, pszName, A(12, 24)), A(12, 24)},
          {"m_pszHelpString", OffsetOfValue(base, pszHelp, A(16, 32)), A(16, 32)},
          {"m_nFlags", OffsetOfValue(base, nFlags, A(20, 40)), A(20, 40)}}},
        {"ConCommand",
         sizeof(ConCommand),
         A(36, 72),
         {{"m_pszName", OffsetOfValue(s_Cmd, pszCmdName, A(12, 24)), A(12, 24)},
          {"m_fnCommandCallback", OffsetOfValue(s_Cmd, fnCommand, A(24, 48)), A(24, 48)}}},
        // The competitive-mode fields fill the rest, from 72 / 120.
        {"ConVar",
         sizeof(ConVar),
         A(92, 144),
         {{"IConVar", BaseOffset<ConVar, IConVar>(), A(24, 48)},
          {"m_pParent", OffsetOfValue(s_Var, pParent, A(28, 56)), A(28, 56)},
          {"m_pszDefaultValue", OffsetOfValue(s_Var, pszDefault, A(32, 64)), A(32, 64)},
          {"m_pszString", OffsetOfValue(s_Var, pszString, A(36, 72)), A(36, 72)},
          {"m_fValue", OffsetOfValue(s_Var, flSeven, A(44, 84)), A(44, 84)},
          {"m_nValue", OffsetOfValue(s_Var, nSeven, A(48, 88)), A(48, 88)},
          {"m_fMinVal", OffsetOfValue(s_Var, flMin, A(56, 96)), A(56, 96)},
          {"m_fMaxVal", OffsetOfValue(s_Var, flMax, A(64, 104)), A(64, 104)},
          {"m_fnChangeCallback", OffsetOfValue(s_Var, fnCallback, A(68, 112)), A(68, 112)}}},
        {"KeyValues_engine",
         sizeof(CEngineKeyValues),
         A(32, 64),
         {FIELD(CEngineKeyValues, m_iKeyName, 0),
          FIELD(CEngineKeyValues, m_sValue, A(4, 8)),
          FIELD(CEngineKeyValues, m_wsValue, A(8, 16)),
          FIELD(CEngineKeyValues, m_iValue, A(12, 24)),
          FIELD(CEngineKeyValues, m_iDataType, A(16, 32)),
          FIELD(CEngineKeyValues, m_bHasEscapeSequences, A(17, 33)),
          FIELD(CEngineKeyValues, m_bEvaluateConditionals, A(18, 34)),
          FIELD(CEngineKeyValues, m_pPeer, A(20, 40)),
          FIELD(CEngineKeyValues, m_pSub, A(24, 48)),
          FIELD(CEngineKeyValues, m_pChain, A(28, 56)),
          {"alignof", alignof(CEngineKeyValues), A(4, 8)}}},
        {"IFileSystem",
         sizeof(IFileSystem),
         A(8, 16),
         {{"IBaseFileSystem", BaseOffset<IFileSystem, IBaseFileSystem>(), A(4, 8)}}},
        {"VCR_t",
         sizeof(VCR_t),
         A(152, 304),
         {FIELD(VCR_t, Start, 0), FIELD(VCR_t, GetMode, A(12, 24)), FIELD(VCR_t, Hook_Sys_FloatTime, A(24, 48)),
          FIELD(VCR_t, Hook_recvfrom, A(44, 88)), FIELD(VCR_t, Hook_LocalTime, A(92, 184)),
          FIELD(VCR_t, Hook_recv, A(100, 200)), FIELD(VCR_t, Hook_send, A(104, 208)),
          FIELD(VCR_t, Hook_Time, A(136, 272)), FIELD(VCR_t, Hook_WaitForMultipleObjects, A(148, 296))}},
    };
}

// Game-side tables the plugin walks, whose x86_64 figures are not pinned here.
[[maybe_unused]] std::vector<LayoutCase> I386LayoutCases()
{
    // Single figures without A, as these are i386 values only. Some of them show what lies between
    // the members: SendProp and CBotCmd begin their checked members at 4, behind a table pointer;
    // m_pExcludeDTName and m_pParentArrayPropName are both at 40 and share one place; inputFunc
    // takes the eight bytes from 28 to 36, because a member function pointer is two words. On
    // x86_64 the function is still compiled, so the members must exist there too, but no test uses
    // it.
    return {
        {"SendProp",
         sizeof(SendProp),
         80,
         {FIELD(SendProp, m_pMatchingRecvProp, 4),
          FIELD(SendProp, m_Type, 8),
          FIELD(SendProp, m_nBits, 12),
          FIELD(SendProp, m_fLowValue, 16),
          FIELD(SendProp, m_fHighValue, 20),
          FIELD(SendProp, m_pArrayProp, 24),
          FIELD(SendProp, m_ArrayLengthProxy, 28),
          FIELD(SendProp, m_nElements, 32),
          FIELD(SendProp, m_ElementStride, 36),
          FIELD(SendProp, m_pExcludeDTName, 40),
          FIELD(SendProp, m_pParentArrayPropName, 40),
          FIELD(SendProp, m_pUnknown, 44),
          FIELD(SendProp, m_pVarName, 48),
          FIELD(SendProp, m_fHighLowMul, 52),
          FIELD(SendProp, m_Flags, 56),
          FIELD(SendProp, m_ProxyFn, 60),
          FIELD(SendProp, m_DataTableProxyFn, 64),
          FIELD(SendProp, m_pDataTable, 68),
          FIELD(SendProp, m_Offset, 72),
          FIELD(SendProp, m_pExtraData, 76)}},
        {"SendTable",
         sizeof(SendTable),
         20,
         {FIELD(SendTable, m_pProps, 0), FIELD(SendTable, m_nProps, 4), FIELD(SendTable, m_pNetTableName, 8),
          FIELD(SendTable, m_pPrecalc, 12)}},
        {"ServerClass",
         sizeof(ServerClass),
         20,
         {FIELD(ServerClass, m_pNetworkName, 0), FIELD(ServerClass, m_pTable, 4), FIELD(ServerClass, m_pNext, 8),
          FIELD(ServerClass, m_ClassID, 12), FIELD(ServerClass, m_InstanceBaselineIndex, 16)}},
        {"typedescription_t",
         sizeof(typedescription_t),
         56,
         {FIELD(typedescription_t, fieldType, 0), FIELD(typedescription_t, fieldName, 4),
          FIELD(typedescription_t, fieldOffset, 8), FIELD(typedescription_t, fieldSize, 16),
          FIELD(typedescription_t, flags, 18), FIELD(typedescription_t, externalName, 20),
          FIELD(typedescription_t, pSaveRestoreOps, 24), FIELD(typedescription_t, inputFunc, 28),
          FIELD(typedescription_t, td, 36), FIELD(typedescription_t, fieldSizeInBytes, 40),
          FIELD(typedescription_t, override_field, 44), FIELD(typedescription_t, override_count, 48),
          FIELD(typedescription_t, fieldTolerance, 52)}},
        {"datamap_t",
         sizeof(datamap_t),
         24,
         {FIELD(datamap_t, dataDesc, 0), FIELD(datamap_t, dataNumFields, 4), FIELD(datamap_t, dataClassName, 8),
          FIELD(datamap_t, baseMap, 12), FIELD(datamap_t, chains_validated, 16),
          FIELD(datamap_t, packed_offsets_computed, 17), FIELD(datamap_t, packed_size, 20)}},
        {"CBotCmd",
         sizeof(CBotCmd),
         64,
         {FIELD(CBotCmd, command_number, 4), FIELD(CBotCmd, tick_count, 8), FIELD(CBotCmd, viewangles, 12),
          FIELD(CBotCmd, forwardmove, 24), FIELD(CBotCmd, sidemove, 28), FIELD(CBotCmd, upmove, 32),
          FIELD(CBotCmd, buttons, 36), FIELD(CBotCmd, impulse, 40), FIELD(CBotCmd, weaponselect, 44),
          FIELD(CBotCmd, weaponsubtype, 48), FIELD(CBotCmd, random_seed, 52), FIELD(CBotCmd, mousedx, 56),
          FIELD(CBotCmd, mousedy, 58), FIELD(CBotCmd, hasbeenpredicted, 60)}},
    };
}

// An empty fixture like Slots, for the layout tables. It is instantiated once for the types known
// on both architectures and, in the 32-bit build, a second time for the i386 table.
class Layouts : public ::testing::TestWithParam<LayoutCase>
{
};

// Compares one structure's size and then its listed figures. As in Slots, the measuring is done
// beforehand by the function that builds the table, so the body itself touches none of the
// structures.
TEST_P(Layouts, size_and_offsets_are_the_engines)
{
    // A reference to gtest's own copy of the parameter, which lives through the test; the vector
    // of fields is not copied.
    const LayoutCase &c = GetParam();
    // A failure here does not end the test, so the offsets are still compared. Wrong size with
    // right offsets points to a change behind the last listed member or in the padding; wrong
    // offsets as well point to the first field that fails.
    EXPECT_EQ(c.nSize, c.nExpectedSize) << "sizeof(" << c.pszType << ")";
    // Runs zero times for a type without listed fields. In the other cases each figure is reported
    // separately: on a member inserted in front, the fields behind it fail together, and the type
    // and field names in the message tell where the shift begins.
    for (const FieldEntry &f : c.fields)
        EXPECT_EQ(f.nActual, f.nExpected) << c.pszType << "::" << f.pszField;
}

// Runs on both architectures, since A has already chosen the figures when the table was built.
// ValuesIn copies the vector, so the temporary that LayoutCases returns may go away afterwards.
// The test names come from pszType, under the same naming rules as for the slots.
INSTANTIATE_TEST_SUITE_P(Abi, Layouts, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase> &info)
                         { return std::string(info.param.pszType); });

#if defined(__i386__)
// The prefix has to differ from Abi, because it distinguishes two instantiations of the same
// fixture. The guard leaves these tests out of a 64-bit build, where the pointers in these tables
// are twice as wide and the figures would not hold; a type whose x86_64 figures become known can
// move to LayoutCases with A.
INSTANTIATE_TEST_SUITE_P(AbiI386, Layouts, ::testing::ValuesIn(I386LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase> &info)
                         { return std::string(info.param.pszType); });
#endif

// The engine returns a Vector (three floats) by value: in registers on x86_64 and through a
// hidden pointer on i386, both only as long as the type stays trivially copyable. A copy
// constructor or destructor added here would make every EyePosition call read garbage.
static_assert(std::is_trivially_copyable<Vector>::value, "Vector must be returned the engine's way");
// QAngle is three floats as well and comes back by value in the same way. On x86_64 the twelve
// bytes travel in registers only for a trivially copyable type; otherwise the caller passes a
// hidden address, which the engine's code would not expect. Being a static_assert, this stops the
// build, before a call with mismatched conventions can be made.
static_assert(std::is_trivially_copyable<QAngle>::value, "QAngle must be returned the engine's way");

} // namespace
