/*
 * Reports a client connection's address, timing, loss and traffic without letting the caller
 * change it: all methods are const. Many figures exist once for each direction, chosen by a flow
 * argument of FLOW_OUTGOING or FLOW_INCOMING.
 */
#ifndef SDK_INETCHANNELINFO_H
#define SDK_INETCHANNELINFO_H

#define FLOW_OUTGOING 0
#define FLOW_INCOMING 1
// Number of directions, for sizing arrays indexed by flow; not itself a valid flow.
#define MAX_FLOWS 2

// Read-only view of a client's network channel.
class INetChannelInfo
{
public:
    enum
    {
        // Traffic groups for the group argument of GetPacketBytes. They count from 0, so SIGNON is
        // 12 and TOTAL is 13, which also equals the number of groups before it.
        GENERIC = 0,
        LOCALPLAYER,
        OTHERPLAYERS,
        ENTITIES,
        SOUNDS,
        EVENTS,
        USERMESSAGES,
        ENTMESSAGES,
        VOICE,
        STRINGTABLE,
        MOVE,
        STRINGCMD,
        SIGNON,
        TOTAL,
    };

    virtual const char *GetName() const = 0;
    virtual const char *GetAddress() const = 0;
    virtual float GetTime() const = 0;
    virtual float GetTimeConnected() const = 0;
    virtual int GetBufferSize() const = 0;
    virtual int GetDataRate() const = 0;
    virtual bool IsLoopback() const = 0;
    virtual bool IsTimingOut() const = 0;
    virtual bool IsPlayback() const = 0;
    // In seconds, so 0.05 means 50 ms, while GetPacketResponseLatency below reports whole
    // milliseconds.
    virtual float GetLatency(int flow) const = 0;
    virtual float GetAvgLatency(int flow) const = 0;
    virtual float GetAvgLoss(int flow) const = 0;
    virtual float GetAvgChoke(int flow) const = 0;
    virtual float GetAvgData(int flow) const = 0;
    virtual float GetAvgPackets(int flow) const = 0;
    virtual int GetTotalData(int flow) const = 0;
    virtual int GetSequenceNr(int flow) const = 0;
    virtual bool IsValidPacket(int flow, int frame_number) const = 0;
    virtual float GetPacketTime(int flow, int frame_number) const = 0;
    virtual int GetPacketBytes(int flow, int frame_number, int group) const = 0;
    // The two counts come back through the pointers, so the caller supplies both variables.
    virtual bool GetStreamProgress(int flow, int *received, int *total) const = 0;
    virtual float GetTimeSinceLastReceived() const = 0;
    virtual float GetCommandInterpolationAmount(int flow, int frame_number) const = 0;
    virtual void GetPacketResponseLatency(int flow, int frame_number, int *pnLatencyMsecs, int *pnChoke) const = 0;
    virtual void GetRemoteFramerate(float *pflFrameTime, float *pflFrameTimeStdDeviation) const = 0;
    virtual float GetTimeoutSeconds() const = 0;
};

#endif
