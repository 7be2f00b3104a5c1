#ifndef SDK_IVOICESERVER_H
#define SDK_IVOICESERVER_H

#define INTERFACEVERSION_VOICESERVER "VoiceServer002"

// Who hears whom: client indexes are 1-based entity indexes.
class IVoiceServer
{
public:
    virtual ~IVoiceServer() {}
    virtual bool GetClientListening(int iReceiver, int iSender) = 0;
    virtual bool SetClientListening(int iReceiver, int iSender, bool bListen) = 0;
    virtual bool SetClientProximity(int iReceiver, int iSender, bool bUseProximity) = 0;
};

#endif
