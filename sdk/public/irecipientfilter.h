#ifndef SDK_IRECIPIENTFILTER_H
#define SDK_IRECIPIENTFILTER_H

// Who receives a user message: client indexes (entity index of the player, 1-based).
class IRecipientFilter
{
public:
    virtual ~IRecipientFilter() {}
    virtual bool IsReliable() const = 0;
    virtual bool IsInitMessage() const = 0;
    virtual int GetRecipientCount() const = 0;
    virtual int GetRecipientIndex(int slot) const = 0;
};

#endif
