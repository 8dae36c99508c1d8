#pragma once

// A list store: six message boxes of constant lists; a selection value 0..5 sends one of them out of its
// outlet. The patch's tables of settings (pre-diffusers, gain matrices, equaliser, delay units, EXT,
// Style ranges, voice directions) live in 24 of them, which differ only in their path and outlet.
//
// Threads: as StoreChild. The constructor and setupObjects may allocate: never on the audio thread.

#include "patch/objects/ListObjects.h"
#include "patch/store/ListTables.h"
#include "patch/store/StoreChild.h"

#include <array>
#include <string>
#include <string_view>

namespace RNBO
{

class ListStore : public StoreChild
{
public:
    // path: "STORE/s[4]" for a store inside STORE, "s[1]" for one at the top level.
    explicit ListStore (std::string_view path);

    // The parent re-timed on every send, and where the outlet delivers (either may be null).
    void connect (TimedPatcher* parent, ListReceiver* outlet) noexcept;

    // Writes the store's constant lists into all six boxes (unlisted boxes become empty). A store without
    // a table (the top-level c) has none to write: its boxes are emptied.
    void setupObjects() override;

    // Selection inlet: value k in 0..5 sends box k when it is not empty; anything else sends nothing.
    void selectBox (double value);

    // "listin" to one of the boxes: a number or a list replaces the box, a bang sends it.
    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value) override;
    void handleList (MessageTag tag, MessageTag objectId, const list& values) override;
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;

    const std::string& path() const noexcept { return storePath; }
    const list& box (std::size_t k) const noexcept { return boxes[k].contents(); }

private:
    void sendListout (const list& values);
    int boxFor (MessageTag tag, MessageTag objectId) const noexcept;

    std::string storePath;
    std::array<std::string, listStoreBoxCount> boxPaths;
    std::array<MessageTag, listStoreBoxCount> boxIds{};
    std::array<MessageBox, listStoreBoxCount> boxes;
    TimedPatcher* parent = nullptr;
    ListReceiver* outlet = nullptr;
};

// The store classes of the patch, one per path: the twenty inside STORE here, the four of the top
// level in TopListStores.h.
template <std::size_t N> struct StorePath
{
    constexpr StorePath (const char (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
    char text[N]{};
};

template <StorePath Path> class NamedListStore : public ListStore
{
public:
    NamedListStore() : ListStore (Path.text) {}
};

// Inside STORE.
using StoreListS3 = NamedListStore<"STORE/s[3]">;
using StoreListS9 = NamedListStore<"STORE/s[9]">;
using StoreListC = NamedListStore<"STORE/c">;
using StoreListS12 = NamedListStore<"STORE/s[12]">;
using StoreListS6 = NamedListStore<"STORE/s[6]">;
using StoreListS2 = NamedListStore<"STORE/s[2]">;
using StoreListS8 = NamedListStore<"STORE/s[8]">;
using StoreListS10 = NamedListStore<"STORE/s[10]">;
using StoreListS5 = NamedListStore<"STORE/s[5]">;
using StoreListS1 = NamedListStore<"STORE/s[1]">;
using StoreListS7 = NamedListStore<"STORE/s[7]">;
using StoreListS11 = NamedListStore<"STORE/s[11]">;
using StoreListS4 = NamedListStore<"STORE/s[4]">;
using StoreListS = NamedListStore<"STORE/s">;
using StoreListT5 = NamedListStore<"STORE/t[5]">;
using StoreListT4 = NamedListStore<"STORE/t[4]">;
using StoreListT1 = NamedListStore<"STORE/t[1]">;
using StoreListT3 = NamedListStore<"STORE/t[3]">;
using StoreListT = NamedListStore<"STORE/t">;
using StoreListT2 = NamedListStore<"STORE/t[2]">;

} // namespace RNBO
