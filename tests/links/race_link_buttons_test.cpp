/*
 * Exercises the life of RaceLink buttons from the packets that place them to the controls, clicks
 * and texts that come out. The fixture connects a remote and a local program. Packets are built as
 * raw bytes, sent through a program's socket and polled into the server, which keeps one table for
 * remote and one for local buttons. Tests then read the tables, the control list, the message
 * lines or the packets that the programs get back. The last two tests add guests: one hands their
 * packets straight to the handler, the other runs a hosted session with peers.
 */
#include "core/screen.h"
#include "links/racelink/race_link_buttons.h"
#include "links/racelink/race_link_protocol.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "tests/support/race_link_fixture.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

using test::RaceLinkBytes;

// The defaults describe a button the server accepts, so a test names just the fields it is about.
// Designated initialisers must follow the declaration order, so moving a field here can break the
// tests that use it.
struct ButtonSpec {
    uint8_t requestId = 7;
    uint8_t connection = 0;
    uint8_t clickId = 1;
    uint8_t inst = 0;
    uint8_t style = kRlButtonStyleClickable;
    uint8_t typeIn = 0;
    uint8_t left = 10, top = 20, width = 30, height = 8;
    std::string text = "go";
    size_t size = 0; // 0: 12 + the text and its terminator, rounded up to 4
};

// Bytes the text doesn't reach stay zero, which is what ends a caption. The default "go" gives (12
// + 2 + 1 + 3) / 4 * 4 = 16 bytes. An explicit size can cut the terminator off: 16 characters in
// 28 bytes leave no room for it.
RaceLinkBytes ButtonPacket(const ButtonSpec& b) {
    size_t size = b.size != 0 ? b.size : (kRaceLinkButtonHeader + b.text.size() + 1 + 3) / 4 * 4;
    RaceLinkBytes p(size, 0);
    p[0] = static_cast<uint8_t>(size);
    p[1] = RL_BTN;
    p[2] = b.requestId;
    p[3] = b.connection;
    p[4] = b.clickId;
    p[5] = b.inst;
    p[6] = b.style;
    p[7] = b.typeIn;
    p[8] = b.left;
    p[9] = b.top;
    p[10] = b.width;
    p[11] = b.height;
    std::memcpy(p.data() + 12, b.text.data(), std::min(b.text.size(), size - 12));
    return p;
}

// A clearing names no single button, so the tests pass ClickID 0 with it.
RaceLinkBytes ButtonFunction(uint8_t subtype, uint8_t connection, uint8_t clickId) {
    return {8, RLP_BFN, 0, subtype, connection, clickId, 0, 0};
}

// Connects two programs for each test and addresses their buttons by ClickID. The accessors rely
// on the remote table coming first and the local one starting at kRaceLinkButtonTable.
class RaceLinkButtons : public test::RaceLinkTest {
protected:
    void SetUp() override {
        RaceLinkTest::SetUp();
        FreeRemoteButtons();
        FreeLocalButtons();
        ResetRaceLinkButtonsShown();
        ResetControlList();
        // Connection i has id i.
        g_connections.count = 4;
        for (uint8_t i = 0; i < 4; ++i) g_connections.connections[i].id = i;
        // The order of these two connections matters: the remote program takes slot 0 and the
        // local one slot 1, and the tests compare those numbers in the inst byte.
        program = TcpProgram({.name = "buttons"});
        local = TcpProgram({.flags = RLF_LOCAL, .name = "local"});
    }
    void TearDown() override {
        RaceLinkTest::TearDown();
        g_connections = {};
        FreeRemoteButtons();
        FreeLocalButtons();
        ResetControlList();
    }
    // Polls after sending, so the server has handled the packet when this returns. Replies stay
    // queued until a test takes them with TcpPackets.
    void Send(int32_t socket, const RaceLinkBytes& packet) {
        PeerSend(socket, packet);
        Poll();
    }
    // The program's slot index 0, the local one's 1: entries by ClickID.
    const RaceLinkButton& Remote(uint8_t clickId) { return RaceLinkButtonAt(clickId); }
    const RaceLinkButton& Local(uint8_t clickId) { return RaceLinkButtonAt(kRaceLinkButtonTable + clickId); }
    // Reads up to the first zero byte, so a text that begins with a zero would come back empty
    // here.
    std::string TextOf(const RaceLinkButton& button) {
        return reinterpret_cast<const char*>(button.bytes.data() + kRaceLinkButtonHeader);
    }
    int32_t program = -1;
    int32_t local = -1;
};

TEST_F(RaceLinkButtons, ButtonsAreStoredInTheTableOfTheirProgram) {
    // The low bits of 0x87 are the program's own and don't survive: slot 0 with bit 7 kept makes
    // 0x80. The local button uses the same ClickID, which shows that the two tables don't collide.
    Send(program, ButtonPacket({.clickId = 5, .inst = 0x87, .height = 11, .text = "remote"}));
    Send(local, ButtonPacket({.clickId = 5, .style = 0, .text = "mine"}));
    ASSERT_TRUE(Remote(5).Used());
    ASSERT_TRUE(Local(5).Used());
    EXPECT_EQ(TextOf(Remote(5)), "remote");
    EXPECT_EQ(TextOf(Local(5)), "mine");
    // The server puts the slot index in inst (keeping bit 7), bit 3 for a local program.
    EXPECT_EQ(Remote(5).bytes[kRlButtonInst], 0x80);
    EXPECT_EQ(Local(5).bytes[kRlButtonInst], 0x08 | 1);
    // Top 20 and height 11 reach below 30: the left middle of the screen.
    EXPECT_EQ(RaceLinkButtonSummary(), kRlButtonsAny | kRlButtonsClickable | kRlButtonsLeftMiddle | kRlButtonsAlwaysOn);

    // A program's buttons go with its slot.
    Send(local, test::Tiny(TINY_CLOSE, 0));
    EXPECT_FALSE(Local(5).Used());
    Send(program, test::Tiny(TINY_CLOSE, 0));
    EXPECT_FALSE(Remote(5).Used());
    EXPECT_EQ(RaceLinkButtonSummary(), 0u);
}

TEST_F(RaceLinkButtons, RefusedButtonsChangeNothing) {
    // Pairs a packet that breaks one rule with the line the server shows for it.
    struct Case {
        RaceLinkBytes packet;
        const char* line;
    };
    const Case cases[] = {
        {ButtonPacket({.clickId = 240}), "RL_BTN - invalid ClickID"},
        {ButtonPacket({.inst = 0x80, .typeIn = 10}), "RL_BTN - TypeIn buttons can't be always on"},
        {ButtonPacket({.width = 0}), "RL_BTN - invalid dimensions"},
        {ButtonPacket({.height = 0}), "RL_BTN - invalid dimensions"},
        {ButtonPacket({.requestId = 0}), "RL_BTN with no ReqI - buttons"},
        {{8, RL_BTN, 1, 0, 1, 0, 0, 0}, "RL_BTN - invalid size"},
        {{8, RLP_BFN, 0, BFN_DELETE, 0, 240, 0, 0}, "RLP_BFN - invalid ClickID"},
    };
    for (const Case& c : cases) {
        Send(program, c.packet);
        EXPECT_TRUE(Shown(c.line)) << c.line;
    }
    // Runs over both tables, so a refused button stored on the wrong side would be found too.
    for (int32_t i = 0; i < 2 * kRaceLinkButtonTable; ++i) EXPECT_FALSE(RaceLinkButtonAt(i).Used()) << i;
}

TEST_F(RaceLinkButtons, WidthZeroChangesOnlyTheText) {
    Send(program, ButtonPacket({.clickId = 3, .style = 0x48, .left = 1, .top = 2, .width = 3, .height = 4,
                                .text = "first"}));
    // Width 0 is accepted here because button 3 already exists. The same width for a ClickID
    // without a button is refused as invalid dimensions. The other fields carry new values to
    // prove that they are ignored.
    Send(program, ButtonPacket({.clickId = 3, .style = 0, .left = 9, .top = 9, .width = 0, .height = 9,
                                .text = "second text"}));
    // The reference is read again after the next update, so it relies on the entry staying at its
    // place in the table.
    const RaceLinkButton& b = Remote(3);
    EXPECT_EQ(TextOf(b), "second text");
    EXPECT_EQ(b.bytes[kRlButtonStyle], 0x48);
    EXPECT_EQ(b.bytes[kRlButtonLeft], 1);
    EXPECT_EQ(b.bytes[kRlButtonHeight], 4);
    // A text update without text leaves the button without one.
    Send(program, ButtonPacket({.clickId = 3, .width = 0, .text = "", .size = 12}));
    // 12 bytes is the bare header. The explicit size is needed to send that, since an empty text
    // would otherwise be padded to 16 bytes.
    EXPECT_EQ(b.Size(), 12);
}

TEST_F(RaceLinkButtons, ATextThatFillsThePacketGetsAZeroWord) {
    // 12 + 16 fills the 28 bytes without a terminator, so two zero bytes are added and 30 are
    // stored. Thirteen characters end at byte 25, and the padding already terminates them.
    Send(program, ButtonPacket({.clickId = 1, .text = "sixteen chars!!!", .size = 28}));
    Send(program, ButtonPacket({.clickId = 2, .text = "thirteen char", .size = 28}));
    EXPECT_EQ(Remote(1).Size(), 30);
    EXPECT_EQ(TextOf(Remote(1)), "sixteen chars!!!");
    EXPECT_EQ(Remote(2).Size(), 28);
    EXPECT_EQ(TextOf(Remote(2)), "thirteen char");
}

TEST_F(RaceLinkButtons, ControlsTakeTheBoxKindColourAndShownText) {
    // A text that starts with a zero holds a caption up to the next zero, then the text to show.
    // The explicit length of 12 keeps the embedded zeros, at which a plain literal would stop.
    Send(program, ButtonPacket({.clickId = 1, .style = 0x08 | 0x10 | 0x40 | 4, .left = 0, .top = 0, .width = 200,
                                .height = 10, .text = std::string("\0Title\0shown", 12)}));
    // Style bit 0x80 wins over 0x40 when both are set: this button becomes a right-aligned
    // control, while the first, with 0x40 alone, is left-aligned.
    Send(program, ButtonPacket({.clickId = 2, .inst = 0x80, .style = 0x20 | 0x10 | 0x80 | 0x40 | 5, .text = "on"}));
    // A caption without its end stays within the stored bytes.
    Send(program, ButtonPacket({.clickId = 3, .style = 0, .text = std::string("\0abcdefg", 8), .size = 20}));

    AddRaceLinkButtonControls(nullptr, false);
    ASSERT_EQ(g_controlList.count, 1); // the always-on one alone
    EXPECT_FALSE(RaceLinkButtonsShown());

    // The list is emptied so that the second call's controls start at index 0.
    ResetControlList();
    Screen owner;
    AddRaceLinkButtonControls(&owner, true);
    EXPECT_TRUE(RaceLinkButtonsShown());
    ASSERT_EQ(g_controlList.count, 3);
    const InterfaceControl& wide = g_controlList.controls[0];
    // 200 button units span -1 to 1 on both axes, so one unit is 0.01: the height of 10 ends at -1
    // + 0.1 = -0.9.
    EXPECT_FLOAT_EQ(wide.x0, -1);
    EXPECT_FLOAT_EQ(wide.x1, 1);
    EXPECT_FLOAT_EQ(wide.y0, -1);
    EXPECT_FLOAT_EQ(wide.y1, -0.9f);
    EXPECT_EQ(wide.kind, CTL_LINK_LEFT);
    EXPECT_EQ(wide.extra.As<int32_t>(), 1);
    EXPECT_STREQ(wide.text.Text(), "shown");
    EXPECT_EQ(wide.style, &g_interfaceColours.buttonGreen);
    EXPECT_EQ(wide.owner, &owner);
    EXPECT_EQ(wide.value.As<int32_t>(), 1);

    const InterfaceControl& always = g_controlList.controls[1];
    EXPECT_EQ(always.kind, CTL_LINK_RIGHT);
    EXPECT_EQ(always.extra.As<int32_t>(), 2);
    EXPECT_EQ(always.style, &g_interfaceColours.buttonRed);
    EXPECT_EQ(always.owner, nullptr); // not clickable
    EXPECT_EQ(always.callback, nullptr);

    const InterfaceControl& open = g_controlList.controls[2];
    EXPECT_EQ(open.kind, CTL_LINK_CENTRE);
    EXPECT_STREQ(open.text.Text(), "");
}

TEST_F(RaceLinkButtons, ClicksAndTextsReachTheOwner) {
    Send(program, ButtonPacket({.requestId = 9, .clickId = 4, .text = "click"}));
    Send(program, ButtonPacket({.requestId = 8, .clickId = 5, .typeIn = 200, .text = "type"}));
    Send(local, ButtonPacket({.requestId = 6, .clickId = 4, .text = "local"}));
    // Takes what is already queued, so the comparisons below see the click packets alone.
    TcpPackets(program);
    TcpPackets(local);

    ClickRaceLinkButton(nullptr, 2 + 8, 4); // right button with Shift
    // The index counts through both tables, so adding the table size selects the local program's
    // button 4 and not the remote one.
    ClickRaceLinkButton(nullptr, 1, kRaceLinkButtonTable + 4);
    Poll();
    // The click returns the button's own request id, 9, with its ClickID and inst, and the mouse
    // flags 2 + 8 = 10 in byte 6.
    const RaceLinkBytes click{8, 46, 9, 0, 4, 0, 10, 0};
    EXPECT_EQ(TcpPackets(program), std::vector<RaceLinkBytes>{click});
    const RaceLinkBytes localClick{8, 46, 6, 0, 4, 0x08 | 1, 1, 0};
    EXPECT_EQ(TcpPackets(local), std::vector<RaceLinkBytes>{localClick});

    // typeIn 200 allows 72 characters.
    TypeIntoRaceLinkButton(std::string(72, 'a').c_str(), 5);
    // One character over the limit, and then an empty text: neither is sent, so a single packet is
    // left to find. The limit 72 is 200 without bit 7, as 200 = 128 + 72.
    TypeIntoRaceLinkButton(std::string(73, 'a').c_str(), 5);
    TypeIntoRaceLinkButton("", 5);
    Poll();
    const auto texts = TcpPackets(program);
    ASSERT_EQ(texts.size(), 1u);
    // The 8-byte header is followed by a fixed field of 96 bytes, whatever the length of the text,
    // and the zeros after it end the string.
    EXPECT_EQ(texts[0].size(), 104u);
    EXPECT_EQ(RaceLinkBytes(texts[0].begin(), texts[0].begin() + 8), (RaceLinkBytes{104, 47, 8, 0, 5, 0, 200, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(texts[0].data() + 8)), std::string(72, 'a'));
    EXPECT_TRUE(Shown("RaceLink : invalid text entry"));

    ClickRaceLinkButton(nullptr, 1, 77);
    EXPECT_TRUE(Shown("RaceLink : button click on invalid button"));
}

TEST_F(RaceLinkButtons, DeletingAndClearing) {
    Send(program, ButtonPacket({.clickId = 1}));
    Send(program, ButtonPacket({.clickId = 2}));
    Send(local, ButtonPacket({.clickId = 1}));
    Send(local, ButtonPacket({.clickId = 2}));
    Send(program, ButtonFunction(BFN_DELETE, 0, 1));
    // Clearing reaches the sender's own buttons: the remote button 2 outlives it.
    Send(local, ButtonFunction(BFN_CLEAR, 0, 0));
    EXPECT_FALSE(Remote(1).Used());
    EXPECT_TRUE(Remote(2).Used());
    EXPECT_FALSE(Local(1).Used());
    EXPECT_FALSE(Local(2).Used());
    Send(program, ButtonFunction(BFN_CLEAR, 0, 0));
    EXPECT_FALSE(Remote(2).Used());
    TcpPackets(program);
    TcpPackets(local);

    // The user's keys: with buttons they are cleared (2), without the user asks (3).
    Send(local, ButtonPacket({.clickId = 9}));
    EXPECT_TRUE(HandleRaceLinkButtonKey('B', true));
    EXPECT_TRUE(HandleRaceLinkButtonKey('I', true));
    // Without the second argument set the key is not taken, and the exact packet lists below show
    // that it sent nothing.
    EXPECT_FALSE(HandleRaceLinkButtonKey('I', false));
    Poll();
    EXPECT_FALSE(Local(9).Used());
    EXPECT_EQ(TcpPackets(local), std::vector<RaceLinkBytes>{ButtonFunction(BFN_USER_CLEARED, 0, 0)});
    EXPECT_EQ(TcpPackets(program), std::vector<RaceLinkBytes>{ButtonFunction(BFN_USER_ASKS, 0, 0)});
}

TEST_F(RaceLinkButtons, GuestsNeitherPlaceButtonsNorReachOtherPrograms) {
    Send(program, ButtonPacket({.clickId = 4}));
    TcpPackets(program);
    // A button, a deletion and a clearing from anyone but the host change nothing.
    RaceLinkBytes button = ButtonPacket({.clickId = 6});
    // Immediate packets begin with type and then size, the reverse of a RaceLink packet, so the
    // first two bytes change places.
    std::swap(button[0], button[1]);
    HandleButtonImmediate(button.data(), static_cast<int32_t>(button.size()), 3);
    const uint8_t remove[8] = {MPI_BUTTON_DEL, 8, 0, BFN_DELETE, 0, 4, 0, 0};
    HandleButtonImmediate(remove, 8, 3);
    const uint8_t clear[8] = {MPI_BUTTON_DEL, 8, 0, BFN_CLEAR, 0, 0, 0, 0};
    HandleButtonImmediate(clear, 8, 3);
    EXPECT_FALSE(Remote(6).Used());
    EXPECT_TRUE(Remote(4).Used());

    // A guest's click reaches the owner of that ClickID alone, with the guest's connection.
    struct Case {
        uint8_t clickId;
        uint8_t inst;
        bool arrives;
    };
    // In order: the owner's button, a ClickID without a button, the local program's slot, a slot
    // without a program, and slot 0 marked as local.
    const Case cases[] = {{4, 0, true}, {5, 0, false}, {4, 1, false}, {4, 2, false}, {4, 0x08, false}};
    for (const Case& c : cases) {
        // Byte 3 leaves the guest as 0. The server fills in the sending connection, 3, which the
        // program then sees.
        const uint8_t click[8] = {MPI_BUTTON_CLICK, 8, 7, 0, c.clickId, c.inst, 1, 0};
        HandleButtonImmediate(click, 8, 3);
        Poll();
        const auto got = TcpPackets(program);
        if (c.arrives)
            EXPECT_EQ(got, (std::vector<RaceLinkBytes>{{8, 46, 7, 3, 4, 0, 1, 0}}));
        else
            EXPECT_TRUE(got.empty()) << int(c.clickId) << " " << int(c.inst);
        EXPECT_TRUE(TcpPackets(local).empty());
    }
    // A guest's clearing reaches the non-local programs with its connection.
    const uint8_t cleared[8] = {MPI_BUTTON_DEL, 8, 0, BFN_USER_CLEARED, 0, 0, 0, 0};
    HandleButtonImmediate(cleared, 8, 3);
    Poll();
    EXPECT_EQ(TcpPackets(program), std::vector<RaceLinkBytes>{ButtonFunction(BFN_USER_CLEARED, 3, 0)});
    EXPECT_TRUE(TcpPackets(local).empty());
}

TEST_F(RaceLinkButtons, TheHostPassesButtonsToItsGuestsAndTheirClicksBack) {
    ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
    g_multiplayer.hosting = true;
    const int32_t guestA = EstablishPeer(2);
    const int32_t guestB = EstablishPeer(3);
    // The immediate packets each frame carries after its channel byte.
    const auto framesFor = [&](int32_t peer) {
        std::vector<RaceLinkBytes> frames;
        EXPECT_TRUE(SplitFrames(PeerReceive(peer), frames));
        for (RaceLinkBytes& frame : frames) frame.erase(frame.begin());
        return frames;
    };

    const RaceLinkBytes everywhere = ButtonPacket({.connection = 255, .clickId = 4, .text = "all"});
    const RaceLinkBytes onlyA = ButtonPacket({.connection = 2, .clickId = 5, .text = "A"});
    Send(program, everywhere);
    Send(program, onlyA);
    Send(local, ButtonPacket({.connection = 255, .clickId = 6}));
    // The guests get the program's bytes with the first two swapped. The inst byte matches as
    // well, because the program is in slot 0 and sent 0.
    RaceLinkBytes everywhereImmediate = everywhere, onlyAImmediate = onlyA;
    std::swap(everywhereImmediate[0], everywhereImmediate[1]);
    std::swap(onlyAImmediate[0], onlyAImmediate[1]);
    EXPECT_EQ(framesFor(guestA), (std::vector<RaceLinkBytes>{everywhereImmediate, onlyAImmediate}));
    EXPECT_EQ(framesFor(guestB), std::vector<RaceLinkBytes>{everywhereImmediate});
    EXPECT_TRUE(Remote(4).Used());
    EXPECT_FALSE(Remote(5).Used()); // not for this screen
    EXPECT_TRUE(Local(6).Used());   // a local program's stays here

    // Guest A's click on the button it was sent comes back with its connection.
    const uint8_t click[8] = {MPI_BUTTON_CLICK, 8, 7, 0, 5, 0, 9, 0};
    // The host's own table has no button 5, as it was for guest A's screen, and yet the click must
    // find its program.
    HandleImmediatePacket(click, 2, 8);
    Poll();
    // The program's queue was not emptied before, so other packets are skipped by their type.
    std::vector<RaceLinkBytes> clicks;
    for (const RaceLinkBytes& p : TcpPackets(program))
        if (p[1] == 46) clicks.push_back(p);
    EXPECT_EQ(clicks, (std::vector<RaceLinkBytes>{{8, 46, 7, 2, 5, 0, 9, 0}}));

    // The program's slot closes: its buttons leave every screen.
    Send(program, test::Tiny(TINY_CLOSE, 0));
    // One clearing for connection 255 is enough for guest A's two buttons, and guest B gets the
    // same packet.
    const RaceLinkBytes cleared{MPI_BUTTON_DEL, 8, 0, BFN_CLEAR, 255, 0, 0, 0};
    EXPECT_EQ(framesFor(guestA), std::vector<RaceLinkBytes>{cleared});
    EXPECT_EQ(framesFor(guestB), std::vector<RaceLinkBytes>{cleared});
    EXPECT_FALSE(Remote(4).Used());

    StopNetSession();
    // The hosting flag is global and would carry over into the tests that follow.
    g_multiplayer = {};
}

} // namespace
} // namespace qv
