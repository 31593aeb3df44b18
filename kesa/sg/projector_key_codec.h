// How a projector key is written as its "pak" element and read back from
// it, for the calibration preset on the clipboard. The key XML is the
// built-in codec; another one may be installed in its place.
#pragma once

#include <iosfwd>

namespace kesa::sg {

class projector_animation_key;

class projector_key_codec {
public:
    virtual ~projector_key_codec() = default;
    /// The key as its "pak" element.
    virtual void write(std::ostream& os, const projector_animation_key& key) = 0;
    /// Reads a "pak" element into `key`; false when it could not be read
    /// (the key may then be partly changed).
    virtual bool read(std::istream& is, projector_animation_key& key) = 0;

    /// The installed codec, else the built-in one. Main thread only.
    static projector_key_codec* get();
    /// Installs a codec; null goes back to the built-in one.
    static void set(projector_key_codec* codec);
    /// The key's own XML.
    static projector_key_codec& builtin();
};

} // namespace kesa::sg
