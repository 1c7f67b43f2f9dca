/*
 * Ties taking and releasing the reserve to the lifetimes of two objects.
 */
#include "framework/SpareDescriptors.h"

SpareDescriptors::SpareDescriptors(int count)
    : count_(count)
{
    Take();
}

SpareDescriptors::~SpareDescriptors()
{
    Release();
}

SpareDescriptors::Released::Released(SpareDescriptors& spares)
    : spares_(spares)
{
    spares_.Release();
}

SpareDescriptors::Released::~Released()
{
    // The referenced SpareDescriptors must still be alive here.
    spares_.Take();
}
