#pragma once
// Reference counting of the VSTGUI objects: made with one reference; forget() drops one and
// deletes the object with the last.
#include <cassert>
#include <cstdint>

class CBaseObject
{
public:
    CBaseObject() = default;
    virtual ~CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    void remember() { ++references_; }
    void forget()
    {
        assert(references_ > 0);
        if (--references_ == 0)
            delete this;
    }
    int32_t getNbReference() const { return references_; }

private:
    int32_t references_ = 1;
};
