/*
 * Carries named game events from the code that raises them to the listeners that asked for them. A
 * listener registers with the manager under an event name; a sender gets an event from
 * CreateEvent, fills its fields with the setters and passes it to FireEvent, which leads to
 * FireGameEvent on the listeners. Serializing and unserializing move the same event through a bit
 * buffer.
 */
#ifndef SDK_IGAMEEVENTS_H
#define SDK_IGAMEEVENTS_H

#define INTERFACEVERSION_GAMEEVENTSMANAGER2 "GAMEEVENTSMANAGER002"

#include <stdint.h>
#include <wchar.h>

class bf_write;
class bf_read;
class KeyValues;
class IGameEventVisitor2;

#define MAX_EVENT_NAME_LENGTH 32
#define MAX_EVENT_BYTES 1024

// One game event with its named fields.
class IGameEvent
{
public:
    // With the usual GCC layout a virtual destructor takes two table slots, so GetName is in the
    // third.
    virtual ~IGameEvent() {}
    virtual const char *GetName() const = 0;
    virtual bool IsReliable() const = 0;
    virtual bool IsLocal() const = 0;
    virtual bool IsEmpty(const char *keyName = 0) = 0;
    virtual bool GetBool(const char *keyName = 0, bool defaultValue = false) const = 0;
    virtual int GetInt(const char *keyName = 0, int defaultValue = 0) const = 0;
    virtual float GetFloat(const char *keyName = 0, float defaultValue = 0.0f) const = 0;
    // Getters return the caller's default when the field is missing, so a missing field and a
    // stored default look alike.
    virtual const char *GetString(const char *keyName = 0, const char *defaultValue = "") const = 0;
    virtual void SetBool(const char *keyName, bool value) = 0;
    virtual void SetInt(const char *keyName, int value) = 0;
    virtual void SetFloat(const char *keyName, float value) = 0;
    virtual void SetString(const char *keyName, const char *value) = 0;
    virtual uint64_t GetUint64(const char *keyName = 0, uint64_t defaultValue = 0) const = 0;
    virtual const wchar_t *GetWString(const char *keyName = 0, const wchar_t *defaultValue = L"") const = 0;
    virtual const void *GetPtr(const char *keyName = 0, const void *defaultValue = 0) const = 0;
    virtual void SetUint64(const char *keyName, uint64_t value) = 0;
    virtual void SetWString(const char *keyName, const wchar_t *value) = 0;
    virtual void SetPtr(const char *keyName, const void *value) = 0;
    // The event's fields as the engine's own key-values tree: built by the engine's library, so
    // a module must not read it with its own KeyValues class.
    virtual KeyValues *GetDataKeys() const = 0;
    virtual bool ForEventData(IGameEventVisitor2 *pVisitor) const = 0;
};

class IGameEventListener2
{
public:
    virtual ~IGameEventListener2() {}
    // The event belongs to the manager and is gone after the call; copy what must be kept, strings
    // included.
    virtual void FireGameEvent(IGameEvent *event) = 0;
};

class IGameEventManager2
{
public:
    virtual ~IGameEventManager2() {}
    virtual int LoadEventsFromFile(const char *filename) = 0;
    virtual void Reset() = 0;
    virtual bool AddListener(IGameEventListener2 *listener, const char *name, bool bServerSide) = 0;
    virtual bool FindListener(IGameEventListener2 *listener, const char *name) = 0;
    // Takes no event name: it drops the listener from all its events. Call it before the listener
    // is destroyed.
    virtual void RemoveListener(IGameEventListener2 *listener) = 0;
    // Can return null, for instance when nobody listens and bForce is false, so test before
    // setting fields.
    virtual IGameEvent *CreateEvent(const char *name, bool bForce = false) = 0;
    // Takes over the event; do not use or free it afterwards. FreeEvent is for events that were
    // never fired.
    virtual bool FireEvent(IGameEvent *event, bool bDontBroadcast = false) = 0;
    virtual bool FireEventClientSide(IGameEvent *event) = 0;
    virtual IGameEvent *DuplicateEvent(IGameEvent *event) = 0;
    virtual void FreeEvent(IGameEvent *event) = 0;
    virtual bool SerializeEvent(IGameEvent *event, bf_write *buf) = 0;
    virtual IGameEvent *UnserializeEvent(bf_read *buf) = 0;
};

#endif
