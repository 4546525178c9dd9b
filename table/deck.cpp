// The deck, its shuffles, the piles and the middle replacement.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/levels/observe.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <algorithm>

namespace {
// A missing text or one without an Animation is skipped, so the shuffles work without the notice.
void PlayMixedNotice(engine::GameObject* text) {
    if (!text) return;
    if (auto* anim = text->get<engine::Animation>()) anim->play();
}
} // namespace

// Card 13, for example, is in block 13 / 4 = 3: typ 8, 11 points, color 13 % 4 + 1 = 2.
void main::ResetDeckTables(std::array<int, 32>& typ, std::array<int, 32>& points,
                           std::array<int, 32>& color) {
    // Blocks of four, one card per suit: ranks in table order, ace 8 at 12..15.
    static constexpr int kTyp[8] = {6, 7, 5, 8, 4, 3, 2, 1};
    static constexpr int kPoints[8] = {10, 10, 10, 11, 10, 9, 8, 7};
    for (int i = 0; i < 32; ++i) {
        const auto u = static_cast<std::size_t>(i);
        typ[u] = kTyp[i / 4];
        points[u] = kPoints[i / 4];
        color[u] = i % 4 + 1;
    }
}

// Shuffles by drawing without replacement from mixlist. The cards are taken from Cards2 each time,
// but the value tables from their present contents, so those must be in Cards2's order on entry,
// as ResetDeckTables leaves them; otherwise cards and values part.
void main::Mix() {
    SeenCards = {}; // a new deal: nothing of it has been seen yet
    PlayMixedNotice(MixesText);
    Cards3.clear();
    mixlist.clear();
    // The loop overwrites the tables while it still reads the old order, hence the copies.
    CardPoints2 = CardPoints;
    CardTyp2 = CardTyp;
    CardColor2 = CardColor;
    for (auto* c : Cards2)
        Cards3.push_back(c);
    for (int i = 0; i < 32; ++i)
        mixlist.push_back(i);
    std::vector<int> order(32);
    for (std::size_t i = 0; i < 32; ++i) {
        // A pick is an index into what is left of mixlist, not a card: picks 5 and 5 take entries
        // 5 and 6, since 5 is gone by the second draw.
        const int a = RND->next_below(static_cast<int>(mixlist.size()));
        zwischenspeicher = a;
        const auto p = static_cast<std::size_t>(mixlist[static_cast<std::size_t>(a)]);
        (*Cards)[i] = Cards3[p];
        CardTyp[i] = CardTyp2[p];
        CardColor[i] = CardColor2[p];
        CardPoints[i] = CardPoints2[p];
        mixlist.erase(mixlist.begin() + a);
        order[i] = a;
    }
    if (OnlineGame && Net) {
        Net->Rpc("SetCardSVariablen", RpcTarget::OthersBuffered,
                 {order, std::vector<int>(CardTyp.begin(), CardTyp.end()),
                  std::vector<int>(CardColor.begin(), CardColor.end()),
                  std::vector<int>(CardPoints.begin(), CardPoints.end())});
    }
    if (Observer) Observer->OnDeck(*this);
}

// Replays the picks of Mix on this peer's own Cards2, which must be in the same order as the
// sender's. The value tables arrive already shuffled and are only copied.
void main::SetCardSVariablen(const std::vector<int>& CardOrder_, const std::vector<int>& cardTYP,
                             const std::vector<int>& cardCOLOR,
                             const std::vector<int>& CardPOINTS) {
    // Arrays from a peer: anything but 32 picks in range is refused, the deck stays as it is.
    if (CardOrder_.size() != 32 || cardTYP.size() != 32 || cardCOLOR.size() != 32 ||
        CardPOINTS.size() != 32) {
        Log().error("SetCardSVariablen: expected four arrays of 32 entries");
        return;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        // At step i the list has 32 - i entries left, so the first pick may be up to 31 and the
        // last only 0; a larger one would index past the end of mixlist.
        if (CardOrder_[i] < 0 || CardOrder_[i] >= static_cast<int>(32 - i)) {
            Log().error("SetCardSVariablen: pick {} out of range", i);
            return;
        }
    }
    SeenCards = {}; // the master's new deal
    Cards3.assign(Cards2.begin(), Cards2.end());
    std::copy(cardTYP.begin(), cardTYP.end(), CardTyp.begin());
    std::copy(CardPOINTS.begin(), CardPOINTS.end(), CardPoints.begin());
    std::copy(cardCOLOR.begin(), cardCOLOR.end(), CardColor.begin());
    mixlist.clear();
    for (int i = 0; i < 32; ++i)
        mixlist.push_back(i);
    for (std::size_t i = 0; i < 32; ++i) {
        const auto pick = static_cast<std::size_t>(CardOrder_[i]);
        (*Cards)[i] = Cards3[static_cast<std::size_t>(mixlist[pick])];
        mixlist.erase(mixlist.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    PlayMixedNotice(MixesText);
    if (Observer) Observer->OnDeck(*this);
}

// Shuffles the used pile in place, drawing from a shrinking copy. From here on Topcard is an index
// into UsedCardMixlist and no longer a card number; an empty pile gives -1.
void main::UsedCardMix() {
    PlayMixedNotice(MixesText);
    std::vector<int> temporary = UsedCardMixlist;
    for (std::size_t position = 0; position < UsedCardMixlist.size(); ++position) {
        const int a = RND->next_below(static_cast<int>(temporary.size()));
        zwischenspeicher = a;
        UsedCardMixlist[position] = temporary[static_cast<std::size_t>(a)];
        temporary.erase(temporary.begin() + a);
    }
    Topcard = static_cast<int>(UsedCardMixlist.size()) - 1;
    if (OnlineGame && Net)
        Net->Rpc("SetUsedCardSVariablen", RpcTarget::OthersBuffered, {UsedCardMixlist});
}

// Replaces the whole pile. A card out of range is logged and left out, the rest keep their order,
// and Topcard is not touched.
void main::SetUsedCardSVariablen(const std::vector<int>& MixedCard) {
    UsedCardMixlist.clear();
    for (int c : MixedCard) {
        if (c < 0 || c > 31) {
            Log().error("SetUsedCardSVariablen: card {} out of range", c);
            continue;
        }
        UsedCardMixlist.push_back(c);
    }
}

// Discards the middle and draws a new one: straight from the deck while more than three cards are
// left, otherwise from the used pile, which is shuffled once for this. When that pile is used up
// too, the middle stays as it is.
void main::newmidcard() {
    // The old middle is needed after the fields are overwritten, to recognise the discards while
    // drawing.
    const int m1 = midCard1, m2 = midCard2, m3 = midCard3;
    if (NewMidCardMixed && Topcard == -1) return;
    ki::NoteMiddleCleared(*this);

    // Once the reshuffled pile holds only one or two cards, only that many middle places are
    // replaced; the others keep their cards, so no card is ever both in the middle and in the
    // used pile.
    int replace = 3;
    // Topcard 1 means two cards left, so places 0 and 1 are replaced and the third keeps its card.
    if (NewMidCardMixed && Topcard >= 0 && Topcard < 2) replace = Topcard + 1;

    // Each replaced place makes two moves, one out and one in.
    newMidcardAnim = 2 * replace;
    Playerinrowhaswipe = -1;
    const int discards[3] = {m1, m2, m3};
    const std::string outOffset[3] = {std::to_string(AnimSpeed * 0.8f),
                                      std::to_string(AnimSpeed * 0.4f), "0"};
    for (int pos = 0; pos < replace; ++pos)
        PlayAnim(-1, false, discards[pos], 3, -1, outOffset[pos], false);
    for (int pos = 0; pos < replace; ++pos)
        UsedCardMixlist.push_back(discards[pos]);

    bool reshuffled = false;
    // Before the reshuffle a card's number is its place in the deck: Topcard 10 lays 10, 9 and 8
    // and leaves 7. With Topcard 2 the last three are not dealt but go into the reshuffle.
    if (Topcard > 2 && !NewMidCardMixed) {
        midCard1 = Topcard;
        PlayAnim(-1, false, midCard1, 0, -1, "0.6", false);
        midCard2 = Topcard - 1;
        PlayAnim(-1, false, midCard2, 1, -1, "0.8", false);
        midCard3 = Topcard - 2;
        PlayAnim(-1, false, midCard3, 2, -1, "1.0", false);
        Topcard -= 3;
    } else {
        if (Topcard <= 2) {
            if (!NewMidCardMixed) {
                NewMidCardMixed = true;
                reshuffled = true;
                // The undrawn cards join the used pile, which already has the three discards, so
                // at least three can be drawn after UsedCardMix has set Topcard anew.
                for (int c = Topcard; c >= 0; --c)
                    UsedCardMixlist.push_back(c);
                Topcard = -1;
                UsedCardMix();
            }
            // Read again because UsedCardMix may have raised Topcard. At 0 to 2 the draw below
            // takes all that is left.
            const int t = Topcard;
            if (t == 0 || t == 1 || t == 2) {
                if (Stapel) Stapel->transform().set_position({-7.33f, 1.0f, -4.61f});
            }
        }
        if (Topcard != -1) {
            // Drawing from the reshuffled pile: fixed exchanges keep the cards just discarded
            // from coming straight back.
            static constexpr int kExchange[3][3] = {{0, 6, 9}, {2, 5, 8}, {1, 3, 7}};
            static constexpr const char* kOffset[3] = {"0.6", "0.8", "1.0"};
            int* mid[3] = {&midCard1, &midCard2, &midCard3};
            auto isDiscard = [&](int c) { return c == m1 || c == m2 || c == m3; };
            for (int pos = 0; pos < replace; ++pos) {
                if (pos > 0 && Topcard == -1) break;
                // Up to three exchanges while the top card is a discard: with Topcard 11 the first
                // place tries entries 0, 6 and 9. After the third try the card is drawn whatever
                // it is.
                for (int e : kExchange[pos]) {
                    const auto top = static_cast<std::size_t>(Topcard);
                    if (!isDiscard(UsedCardMixlist[top])) break;
                    // These swaps alter the pile after UsedCardMix has sent it, so it is sent
                    // again below.
                    if (static_cast<std::size_t>(e) < UsedCardMixlist.size())
                        std::swap(UsedCardMixlist[top],
                                  UsedCardMixlist[static_cast<std::size_t>(e)]);
                }
                const int drawn = UsedCardMixlist[static_cast<std::size_t>(Topcard)];
                *mid[pos] = drawn;
                PlayAnim(-1, false, drawn, pos, -1, kOffset[pos], false);
                // The drawn card stays in the list; only the index moves down, and later discards
                // are appended above it, out of reach of further draws.
                --Topcard;
            }
        }
    }
    // Every peer keeps the used pile the master draws from, so that any of them can go on
    // dealing from it should it become the master.
    if (OnlineGame && Net)
        Net->Rpc("SetUsedCardSVariablen", RpcTarget::OthersBuffered, {UsedCardMixlist});
    if (OnlineGame) SyncData();
    if (Observer) Observer->OnNewMid(*this, reshuffled);
}
