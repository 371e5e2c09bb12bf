#pragma once
// Root of every farm-library class.
//
// Holds no data. Every concrete class returns its own type code: the number
// the farm protocol uses to name a class on the wire and in the class
// factory. Objects are destroyed through this base, so containers can own
// items of any farm type.

#include <cstdint>

class ZrBase {
public:
    ZrBase() = default;
    virtual ~ZrBase() = default;

    virtual int32_t typeCode() const = 0;

protected:
    // Copying is the business of each concrete class; the root has nothing to copy.
    ZrBase(const ZrBase &) = default;
    ZrBase &operator=(const ZrBase &) = default;
};
