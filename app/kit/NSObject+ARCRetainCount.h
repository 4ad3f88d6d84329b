#pragma once

#include <memory>

// The reference-counting extension of every object: how many strong references hold it now, a
// debugging aid for finding what keeps a screen alive. The reference passed in is borrowed, so it
// is not counted twice; a null reference holds nothing.
//   core::log(core::LogLevel::Debug, std::to_string(ARCRetainCount::pz_retainCount(screen)));
// Any thread; the count may change as soon as it is read when other threads hold the object.
namespace ARCRetainCount {

template <class T>
long pz_retainCount(const std::shared_ptr<T>& object)
{
    return object.use_count();
}

} // namespace ARCRetainCount
