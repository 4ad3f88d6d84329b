/*
 * Keeps settings in a property-list dictionary that is loaded lazily from one file and written
 * back whole after each change. Each public method takes m_mutex, either directly or through
 * setObject, and works through loadedLocked, which settles the path and reads or creates the root
 * dictionary on first use. Changes go through putLocked, which edits only the in-memory root and
 * reports whether anything changed, and then writeLocked, which serializes the root in binary form
 * and records a failed write in m_dirty so that synchronize can retry it. reset drops the path and
 * the root, so the next call resolves both again.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/Bundle.h"
#include "platform/core/File.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"

namespace core {

// The shared instance comes from ProcessLocal and uses the private constructor, which leaves
// m_file empty until first use.
UserDefaults& UserDefaults::standard()
{
    return ProcessLocal<UserDefaults>::get();
}

UserDefaults::UserDefaults() : m_standard(true) {}

// Clearing m_dirty keeps synchronize from writing the old root to the newly resolved file.
void UserDefaults::reset()
{
    std::lock_guard g(m_mutex);
    m_file.reset();
    m_root.reset();
    m_dirty = false;
}

// An explicit file is never replaced, because loadedLocked fills m_file only when it is empty.
UserDefaults::UserDefaults(std::filesystem::path file) : m_file(std::move(file)) {}

std::filesystem::path UserDefaults::path() const
{
    std::lock_guard g(m_mutex);
    // Called for its side effect: it sets m_file for standard(), and it also loads the file.
    loadedLocked();
    return *m_file;
}

// Requires m_mutex to be held. It changes mutable members despite being const, and it never
// returns null, because a missing, unreadable or non-dictionary file gives an empty dictionary.
plist_t UserDefaults::loadedLocked() const
{
    if (!m_file)
        m_file = Paths::preferences() / (Bundle::main().bundleIdentifier() + ".plist");
    if (!m_root) {
        if (auto bytes = File::read(*m_file))
            m_root = PropertyList::parseNode(*bytes);
        // A damaged file starts the settings afresh rather than failing every read.
        if (!m_root || plist_get_node_type(m_root.get()) != PLIST_DICT)
            m_root = PropertyList::Node(plist_new_dict(), plist_free);
    }
    return m_root.get();
}

// The node belongs to the root and the lock ends on return, so the reader must copy out what it
// needs; an absent key reaches it as null.
template <class F>
auto UserDefaults::read(std::string_view key, F reader) const
{
    std::lock_guard g(m_mutex);
    // The key is copied because a string_view need not end in a terminator.
    return reader(plist_dict_get_item(loadedLocked(), std::string(key).c_str()));
}

Json UserDefaults::objectForKey(std::string_view key) const
{
    return read(key, [](plist_t node) { return PropertyList::toJson(node); });
}

// These go through JSON and the lenient as* readers, so a value of another type is converted
// rather than refused.
std::string UserDefaults::stringForKey(std::string_view key) const { return asText(objectForKey(key)); }
int64_t UserDefaults::integerForKey(std::string_view key) const { return asInt64(objectForKey(key)); }
double UserDefaults::doubleForKey(std::string_view key) const { return asDouble(objectForKey(key)); }
bool UserDefaults::boolForKey(std::string_view key) const { return asBool(objectForKey(key)); }

// This reads the node directly and accepts only a data node, so a text value under the key gives
// "".
std::string UserDefaults::dataForKey(std::string_view key) const
{
    return read(key, [](plist_t node) {
        if (!node || plist_get_node_type(node) != PLIST_DATA)
            return std::string();
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return bytes ? std::string(bytes, length) : std::string();
    });
}

std::optional<Seconds> UserDefaults::dateForKey(std::string_view key) const
{
    return read(key, [](plist_t node) { return PropertyList::dateValue(node); });
}

Json UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard g(m_mutex);
    return PropertyList::toJson(loadedLocked());
}

// A null node means removal, so removing a missing key changes nothing and writes nothing. The
// type check matters because JSON compares numbers by value: a real of 1.0 replacing an integer 1,
// or a date replacing a real of the same seconds, would otherwise look unchanged and be skipped.
bool UserDefaults::putLocked(PropertyList::Node node, std::string_view key)
{
    plist_t root = loadedLocked();
    const std::string k(key);
    // Every write is synced to disk: an unchanged value is not written again.
    const plist_t current = plist_dict_get_item(root, k.c_str());
    if (!node && !current)
        return false;
    if (node && current && plist_get_node_type(current) == plist_get_node_type(node.get())
        && PropertyList::toJson(current) == PropertyList::toJson(node.get()))
        return false;
    // The dictionary takes ownership of the node, hence release; any existing item under the key
    // is replaced.
    if (node)
        plist_dict_set_item(root, k.c_str(), node.release());
    else
        plist_dict_remove_item(root, k.c_str());
    return true;
}

void UserDefaults::setNodeLocked(PropertyList::Node node, std::string_view key)
{
    if (putLocked(std::move(node), key))
        writeLocked();
}

void UserDefaults::setObjects(const Json& members)
{
    std::lock_guard g(m_mutex);
    bool changed = false;
    // putLocked comes first so that it runs for every member; written the other way round, the ||
    // would skip every key after the first change.
    for (const auto& [key, value] : members.items())
        changed = putLocked(PropertyList::node(value), key) || changed;
    if (changed)
        writeLocked();
}

// A failed write leaves the new values in memory, so reads still see them, and sets m_dirty for
// synchronize.
void UserDefaults::writeLocked()
{
    // Binary keeps fractions of a second in dates, which the XML form drops.
    m_dirty = !File::writeAtomically(*m_file, PropertyList::serializeNode(loadedLocked(), PropertyList::Format::Binary));
}

void UserDefaults::setObject(const Json& value, std::string_view key)
{
    std::lock_guard g(m_mutex);
    setNodeLocked(PropertyList::node(value), key);
}

void UserDefaults::setInteger(int64_t value, std::string_view key) { setObject(value, key); }
void UserDefaults::setDouble(double value, std::string_view key) { setObject(value, key); }
void UserDefaults::setBool(bool value, std::string_view key) { setObject(value, key); }

void UserDefaults::setData(std::string_view bytes, std::string_view key)
{
    setObject(Json::binary(Json::binary_t::container_type(bytes.begin(), bytes.end())), key);
}

// This goes through dateNode rather than setObject because JSON has no date type.
void UserDefaults::setDate(Seconds date, std::string_view key)
{
    std::lock_guard g(m_mutex);
    setNodeLocked(PropertyList::dateNode(date), key);
}

void UserDefaults::removeObjectForKey(std::string_view key) { setObject(nullptr, key); }

bool UserDefaults::synchronize()
{
    std::lock_guard g(m_mutex);
    if (m_dirty)
        writeLocked();
    return !m_dirty;
}

} // namespace core
