#pragma once
// The reference-counted base of the toolkit's views, drawing contexts, bitmaps and font
// descriptions. Messages between objects are constant strings compared by pointer, never by text.

namespace Tenro {

// The view message: a view container answers it with 1, every other object with 0.
extern const char* kMsgCheckIfViewContainer;

class CBaseObject
{
public:
    CBaseObject() = default;
    virtual ~CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // Drops one reference; the object deletes itself when none is left.
    virtual void forget();
    virtual void remember();
    // Answers a message sent by another object; 0 means no answer.
    virtual long notify(CBaseObject* sender, const char* message);

    int getNbReference() const { return m_nbReference; }

private:
    int m_nbReference = 1;
};

} // namespace Tenro
