/*
 * Keeps a connection to a lobby server and mirrors the server's users and games in two lists. A
 * session goes from Hello, where the server names the port of the wanted product, through Login on
 * a second connection, to InLobby. Requests are written to the Outgoing buffer, and Pump, which
 * must be called regularly, sends them, reads replies and watches the time limits. HandleReceived
 * cuts the bytes into messages and gives each to the handler of the current state. Listener calls
 * happen in the middle of this and may reset the client, so handlers copy what they still need and
 * check the state again afterwards.
 */
#include "game/network/lobby/LobbyClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/startup/CoreProperties.h"
#include "core/io/NetworkDoor.h"

namespace
{
constexpr uint32 kLobbyReadBytes = 1024;
// Enough reads per pump for a burst of lists; the rest waits a frame.
constexpr int kLobbyReadsPerPump = 64;

// Indexed by the numeric value of GLobbyStatus when sending and stored as a user's Status when
// receiving, so the order must match that enum.
const char* const kLobbyStatusTexts[] = {"ch", "fg", "pl"};

// Zeroes a text's characters before it is emptied.
void WipeLobbyText(std::string& text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// A game from the server as the list may show it: its host's name fits
// (LobbyRecords.h) and its address is one host's, so a join knocks on one
// machine, never on "this network", a multicast group or everyone.
bool ReadListableLobbyGame(const uint8* record, GLobbyGame& game, const char* what)
{
    if (!GLobbyGame::Read(record, game))
    {
        GLogger::Message(0, "Lobby: %s: its host name is unterminated or too long; refused", what);
        return false;
    }
    const uint32 firstOctet = game.Address >> 24;
    if (firstOctet == 0 || firstOctet >= 224)
    {
        GLogger::Message(0, "Lobby: %s: address %s is no host's; refused", what, NetworkDoor::FormatIpv4(game.Address).c_str());
        return false;
    }
    return true;
}
} // namespace

// Codes without a case give an empty text rather than null, so the result can be printed directly.
const char* GetLobbyConnectResultName(int32 code)
{
    switch (code)
    {
    case AM_CONNECT_OK: return "AM_CONNECT_OK";
    case AM_CONNECT_BAD_USERPASSWORD: return "AM_CONNECT_BAD_USERPASSWORD";
    case AM_CONNECT_NICK_TOO_LONG: return "AM_CONNECT_NICK_TOO_LONG";
    case AM_CONNECT_BANNED: return "AM_CONNECT_BANNED";
    case AM_CONNECT_BAD_COMMUNITY: return "AM_CONNECT_BAD_COMMUNITY";
    case AM_CONNECT_SERVER_FULL: return "AM_CONNECT_SERVER_FULL";
    case AM_CONNECT_KEEPALIVE: return "AM_CONNECT_KEEPALIVE";
    case AM_CONNECT_CLOSED: return "AM_CONNECT_CLOSED";
    default: return "";
    }
}

GLobbyClient::GLobbyClient(GLobbyListener& listener, GLobbyClock* clock)
    : Listener(listener), Clock(clock), Socket(std::make_unique<NetworkDoor::GStreamSocket>())
{
}

GLobbyClient::~GLobbyClient() { Reset(); }

// Times are compared by unsigned subtraction, which stays right when the counter wraps: from
// 0xFFFFFF00 to 0x00000100 is 512 ms.
uint32 GLobbyClient::Now()
{
    if (Clock != nullptr)
        return Clock->NowMs();
    return NetworkDoor::CounterMs();
}

// Does not touch a running connection, but the host is read again when OnHello opens the login
// connection, so a change during Hello redirects the login.
void GLobbyClient::SetServer(const std::string& host, uint16 port)
{
    Host = host;
    Port = port == 0 ? kDefaultPort : port;
}

void GLobbyClient::SetServerFromSettings()
{
    const GCoreProperties& settings = GCoreProperties::Get();
    int port = settings.LobbyPort;
    // Must come before the cast to 16 bits, which would quietly turn 70000 into port 4464.
    if (port < 1 || port > 65535)
    {
        GLogger::Message(0, "Lobby: port %d is no port; %u is used", port, unsigned(kDefaultPort));
        port = kDefaultPort;
    }
    SetServer(settings.LobbyServer.CStr(), uint16(port));
}

// The send buffer is wiped too because a login request still waiting in it contains the password.
void GLobbyClient::WipeSecrets()
{
    WipeLobbyText(Password);
    Outgoing.Wipe();
}

// Returns to the state before Connect without telling the listener; callers that owe it a result
// report it themselves afterwards. The server's host and port are kept. Pointers into Users, Games
// or the current message are invalid after this.
void GLobbyClient::Reset()
{
    Socket->Close();
    CurrentState = Offline;
    WipeSecrets();
    Received.Wipe();
    Message.Clear();
    Product.clear();
    UserName.clear();
    Communities.clear();
    Users.clear();
    Games.clear();
    TimeoutSeconds = 0;
    LastKeepAliveReceived = LastKeepAliveSent = ConnectStarted = 0;
}

// The listener is told last so that it can call Connect from within the callback; a reset after
// that would tear down the new attempt.
void GLobbyClient::Fail(const char* why)
{
    GLogger::Message(0, "Lobby: %s; connection closed", why);
    Reset();
    Listener.OnLobbyError(GLobbyListener::ErrorConnection);
}

// Starts an attempt and returns; a successful or refused login is reported later, from Pump.
// Missing or empty arguments are ignored without a result. The arguments must not point into this
// client's own texts, since Reset empties those before the arguments are copied.
void GLobbyClient::Connect(const char* product, const char* userName, const char* password)
{
    if (product == nullptr || userName == nullptr || password == nullptr || *product == 0 || *userName == 0 ||
        *password == 0)
        return;
    if (!IsEnabled())
    {
        GLogger::Message(0, "Lobby: no lobby server is set");
        Listener.OnLobbyConnectResult(AM_CONNECT_CLOSED, "");
        return;
    }
    Reset();
    // Both lengths are limited because one UTF-8 character can take up to four bytes, so a name
    // within the character limit may still have too many bytes.
    if (gen::Utf8Length(userName) > kMaxNameCharacters || std::strlen(userName) > kMaxNameBytes)
    {
        Listener.OnLobbyConnectResult(AM_CONNECT_NICK_TOO_LONG, userName);
        return;
    }
    if (std::strlen(password) > kMaxPasswordBytes)
    {
        Listener.OnLobbyConnectResult(AM_CONNECT_BAD_USERPASSWORD, "");
        return;
    }
    if (std::strlen(product) > kMaxProductBytes)
    {
        Listener.OnLobbyConnectResult(AM_CONNECT_BAD_COMMUNITY, "");
        return;
    }
    Product = product;
    UserName = userName;
    Password = password;
    // Nothing is queued here: the client waits for the server to speak first. The start time is
    // not renewed for the login connection, so one time limit covers both connections.
    CurrentState = Hello;
    ConnectStarted = Now();
    Socket->StartConnect(Host, Port);
}

// From the lobby this only queues the farewell. The caller has to keep calling Pump to get it
// sent, and the session ends when the server answers with CLSD or closes. In any other state the
// client resets at once and the listener hears nothing.
void GLobbyClient::Disconnect()
{
    if (CurrentState == InLobby)
        Send("s", "BYE");
    else
        Reset();
}

// Builds one message from a format with a letter per item, "s" for a text and "n" for a number:
// "sns" takes a tag, a user id and a text. A format that does not fit its arguments is a
// programming error and panics, while a full buffer only drops the request and returns false.
bool GLobbyClient::Queue(const char* format, const gen::Data::PackArgument* list, uint32 count)
{
    gen::Data message;
    for (uint32 i = 0; format[i] != 0; ++i)
    {
        if (i >= count || (format[i] == 's' && list[i].Text == nullptr) || (format[i] == 'n' && list[i].Number == nullptr) ||
            (format[i] != 's' && format[i] != 'n'))
            GLogger::Panic("Lobby: bad request format \"%s\"", format);
        if (format[i] == 's')
            message.AddString(list[i].Text);
        else
            message.AddNumber(*list[i].Number);
    }
    const bool written = message.Write(Outgoing);
    // The message may be the login request, so its copy of the password is wiped whether or not it
    // was written.
    message.Wipe();
    if (!written)
        GLogger::Message(0, "Lobby: the send buffer is full; a request was dropped");
    return written;
}

// Builds the message directly because Queue's formats know no binary blocks. The name is set on a
// copy, so the caller's game is unchanged.
bool GLobbyClient::SendRecord(const char* tag, const GLobbyGame& game)
{
    gen::Data message;
    message.AddString(tag);
    uint8* record = message.AddBlock(LobbyRecord::kGameBytes);
    // The game is this player's: the record names them as its host.
    GLobbyGame named = game;
    named.HostName = UserName;
    named.Write(record);
    return message.Write(Outgoing);
}

bool GLobbyClient::JoinChannel(const char* channel, const char* password)
{
    if (CurrentState != InLobby)
    {
        GLogger::Message(0, "Lobby: joining a channel while offline is refused");
        return false;
    }
    // Null means no password. An empty password is still sent as one, with the JNP form.
    return password != nullptr ? Send("sss", "JNP", channel, password) : Send("ss", "JN", channel);
}

bool GLobbyClient::ChannelMessage(const char* channel, const char* text)
{
    if (CurrentState != InLobby)
    {
        GLogger::Message(0, "Lobby: a channel message while offline is refused");
        return false;
    }
    return Send("sss", "CHNM", channel, text);
}

bool GLobbyClient::PrivateMessage(const char* userName, const char* text)
{
    if (CurrentState != InLobby)
    {
        GLogger::Message(0, "Lobby: a private message while offline is refused");
        return false;
    }
    // The server addresses users by id, so the name must belong to a listed user and match
    // exactly; otherwise nothing is sent.
    for (const GLobbyUser& user : Users)
        if (user.Name == userName)
        {
            const uint32 id = user.Id;
            return Send("sns", "PRVM", &id, text);
        }
    return false;
}

bool GLobbyClient::SetStatus(GLobbyStatus status)
{
    // The cast turns a negative value into a large one, so this single comparison keeps the table
    // index below within 0 to 2.
    if (CurrentState != InLobby || uint32(status) > 2)
    {
        GLogger::Message(0, "Lobby: a status change while offline is refused");
        return false;
    }
    return Send("ss", "USSTU", kLobbyStatusTexts[uint32(status)]);
}

bool GLobbyClient::StartGame(const GLobbyGame& game)
{
    // Also allowed during Login: the login request is queued on entering that state, so the game
    // record follows it in the buffer. In other states nothing is built and the result is false.
    return (CurrentState == Login || CurrentState == InLobby) && SendRecord("SG", game);
}

bool GLobbyClient::UpdateGame(const GLobbyGame& game)
{
    return (CurrentState == Login || CurrentState == InLobby) && SendRecord("UG", game);
}

bool GLobbyClient::FinishGame(uint32 handle)
{
    return (CurrentState == Login || CurrentState == InLobby) && Send("sn", "FG", &handle);
}

// The pointer leads into the Users vector and is valid only until a user is added or removed or
// the client is reset. Ids are unique there because OnLobby skips an id already listed.
const GLobbyUser* GLobbyClient::FindUser(uint32 id) const
{
    for (const GLobbyUser& user : Users)
        if (user.Id == id)
            return &user;
    return nullptr;
}

// One step of the connection, in a fixed order: time limit, connection progress, keep-alive,
// sending, reading, handling. It returns early after each step that ends the session, since the
// buffers and lists are then empty.
void GLobbyClient::Pump()
{
    if (CurrentState == Offline)
        return;
    const uint32 now = Now();
    if (CurrentState != InLobby && now - ConnectStarted > kConnectTimeoutMs)
    {
        GLogger::Message(0, "Lobby: the lobby was not reached within 10 s");
        Reset();
        Listener.OnLobbyConnectResult(AM_CONNECT_KEEPALIVE, "");
        return;
    }
    const NetworkDoor::GStreamSocket::ConnectState connect = Socket->PollConnect();
    if (connect == NetworkDoor::GStreamSocket::ConnectState::Failed)
    {
        Fail("cannot connect to the lobby server");
        return;
    }
    if (connect != NetworkDoor::GStreamSocket::ConnectState::Connected)
        return;

    if (CurrentState == InLobby)
    {
        // The division drops fractions before the change to milliseconds: 60 s gives 45,000 ms and
        // 30 s gives 22,000 ms. At 1 s it gives 0, so a keep-alive goes out whenever the clock has
        // moved. It is queued before the sending step and leaves in the same pump.
        if (now - LastKeepAliveSent > TimeoutSeconds * 3 / 4 * 1000)
        {
            Send("s", "KAL");
            LastKeepAliveSent = now;
        }
        // Only the server's own KAL message renews this time; other traffic does not count as a
        // sign of life.
        if (now - LastKeepAliveReceived > TimeoutSeconds * 1000)
        {
            Fail("the lobby server sent no keep-alive in time");
            return;
        }
    }

    if (Outgoing.GetLength() > 0)
    {
        const int64 sent = Socket->Send(Outgoing.GetData(), Outgoing.GetLength());
        if (sent < 0)
        {
            Fail("cannot send to the lobby server");
            return;
        }
        // The socket may take just part of the buffer; only those bytes are removed and the rest
        // waits for the next pump.
        Outgoing.Consume(nullptr, uint32(sent));
    }

    // The server may close right after its last messages (the hello port
    // does): those are handled before the close counts.
    bool closed = false;
    // Remembered because handling may replace the connection: the hello server closes after its
    // CLSD, and by then OnHello has started the login connection. A close seen on the old one must
    // not fail the new one.
    const State readState = CurrentState;
    uint8 chunk[kLobbyReadBytes];
    for (int read = 0; read < kLobbyReadsPerPump && !closed; ++read)
    {
        const int64 got = Socket->Receive(chunk, sizeof chunk);
        // Zero means nothing is waiting now, a negative value that the connection has ended. At
        // most 64 reads of 1,024 bytes, 65,536 bytes in all, are taken per call.
        if (got == 0)
            break;
        if (got < 0)
            closed = true;
        else if (!Received.Append(chunk, uint32(got)))
        {
            Fail("a message from the lobby server is too long");
            return;
        }
    }
    HandleReceived();
    if (closed && CurrentState == readState)
        Fail("the lobby server closed the connection");
}

// Feeds bytes through the same buffer and handlers as Pump, without reading the socket. Bytes
// given while offline are ignored.
void GLobbyClient::TakeReceived(const uint8* bytes, uint32 count)
{
    if (CurrentState == Offline)
        return;
    if (!Received.Append(bytes, count))
    {
        Fail("a message from the lobby server is too long");
        return;
    }
    HandleReceived();
}

// Handles as many whole messages as the buffer holds. An incomplete one stays there until more
// bytes arrive, so a message may be spread over several pumps.
void GLobbyClient::HandleReceived()
{
    while (CurrentState != Offline)
    {
        const gen::ReadResult result = Message.Read(Received, true);
        if (result == gen::ReadResult::Incomplete)
            break;
        if (result == gen::ReadResult::Refused)
        {
            GLogger::Message(0, "Lobby: damaged message refused (%s)", Message.Why().c_str());
            Fail("damaged message");
            return;
        }
        // The handlers read item 0 as a text without checking it, so the tag's presence and type
        // are settled here.
        if (Message.GetCount() == 0 || Message.GetType(0) != gen::ItemType::String)
        {
            Fail("a message without its tag");
            return;
        }
        // The state is taken before the call because a handler may change it. A handler returns
        // false just for a count larger than its block; unknown messages count as sound.
        const State before = CurrentState;
        bool sound = true;
        if (before == Hello)
            sound = OnHello();
        else if (before == Login)
            sound = OnLogin();
        else
            sound = OnLobby();
        if (!sound)
        {
            Fail("a message claims more than it holds");
            return;
        }
        // A handler that reconnected (hello to login) starts on new bytes.
        if (before == Hello && CurrentState != Hello)
            break;
    }
}

// An unknown tag, or a known one with other items than expected, is logged and skipped, and the
// session goes on.
void GLobbyClient::Unhandled()
{
    GLogger::Message(1, "Lobby: message not handled:\n%s", Message.Dump().c_str());
}

bool GLobbyClient::OnHello()
{
    const char* tag = Message.GetString(0);
    // In these patterns 1 stands for a text, 0 for a number and 2 for a block, so this message is
    // a tag, a count and a list. The list "a=4000*b=4001" with count 2 gives two communities, a on
    // port 4000 and b on port 4001.
    if (std::strcmp(tag, "COMM") == 0 && Message.Match(1, 0, 1))
    {
        Communities.clear();
        const uint32 count = std::min(Message.GetNumber(1), kMaxCommunities);
        const char* at = Message.GetString(2);
        while (Communities.size() < count && *at != 0)
        {
            const char* end = std::strchr(at, '*');
            const std::string entry = end != nullptr ? std::string(at, end) : std::string(at);
            // Splitting at the last equals sign lets a name contain one itself. Entries without
            // the sign or with a port out of range are passed over and do not use up the count.
            const size_t equals = entry.rfind('=');
            if (equals != std::string::npos)
            {
                char* stop = nullptr;
                const long port = std::strtol(entry.c_str() + equals + 1, &stop, 10);
                if (port > 0 && port <= 65535 && equals < 260)
                    Communities.push_back({entry.substr(0, equals), int32(port)});
            }
            if (end == nullptr)
                break;
            at = end + 1;
        }
        return true;
    }
    if (std::strcmp(tag, "CLSD") == 0 && Message.Match(1))
    {
        // Leftover bytes belong to the hello connection and would be read as login replies if they
        // stayed in the buffer.
        Socket->Close();
        Received.Wipe();
        for (const Community& community : Communities)
            if (community.Name == Product)
            {
                CurrentState = Login;
                Socket->StartConnect(Host, uint16(community.Port));
                // The connection is not up yet; the request waits in the send buffer until Pump
                // finds it connected. The separate copy of the password can then go, so another
                // login needs a new Connect with the password.
                Send("sss", "LGNUP", UserName.c_str(), Password.c_str());
                WipeLobbyText(Password);
                return true;
            }
        // Copied because Reset empties the member before the listener gets to see it.
        const std::string product = Product;
        Reset();
        Listener.OnLobbyConnectResult(AM_CONNECT_BAD_COMMUNITY, product.c_str());
        return true;
    }
    Unhandled();
    return true;
}

bool GLobbyClient::OnLogin()
{
    const char* tag = Message.GetString(0);
    if (std::strcmp(tag, "LGNS") == 0 && Message.Match(1, 1, 0))
    {
        CurrentState = InLobby;
        // A time-out of 0 would drop the connection at once.
        TimeoutSeconds = std::clamp<uint32>(Message.GetNumber(2), 1, 3600);
        // Both times start now; left at 0, the first pump in the lobby could take the whole clock
        // value for silence and fail. The listener is called after this, when requests that need
        // the InLobby state are accepted.
        LastKeepAliveReceived = LastKeepAliveSent = Now();
        Listener.OnLobbyConnectResult(AM_CONNECT_OK, "");
        return true;
    }
    // Stays -1 unless one of the refusals matches. They all end the same way: the client resets
    // first, so the listener can start a new attempt from the callback.
    int32 refusal = -1;
    if ((std::strcmp(tag, "LGNFP") == 0 || std::strcmp(tag, "LGNFNU") == 0) && Message.Match(1, 1))
        refusal = AM_CONNECT_BAD_USERPASSWORD;
    else if (std::strcmp(tag, "LGNFB") == 0 && Message.Match(1))
        refusal = AM_CONNECT_BANNED;
    else if (std::strcmp(tag, "LGNFAC") == 0 && Message.Match(1))
        refusal = AM_CONNECT_ACCOUNT_REFUSED;
    if (refusal >= 0)
    {
        Reset();
        Listener.OnLobbyConnectResult(refusal, "");
        return true;
    }
    if ((std::strcmp(tag, "AAE") == 0 || std::strcmp(tag, "AC") == 0) && Message.Match(1, 1))
    {
        // Copied because Reset clears the message the text lies in.
        const std::string text = Message.GetString(1);
        // The second letter tells the two tags apart: AAE gives 0, AC gives 1.
        const int32 code = tag[1] == 'A' ? 0 : 1;
        Reset();
        Listener.OnLobbyAccounts(code, text.c_str());
        return true;
    }
    Unhandled();
    return true;
}

// Reports each known id of a block to the listener, as a chat event when a channel is given and as
// a list event otherwise. Unknown ids are skipped, and the loop stops once a callback has taken
// the client out of the lobby.
bool GLobbyClient::OnUserIds(int32 code, uint32 countItem, uint32 blockItem, const char* channel)
{
    const uint32 count = Message.GetNumber(countItem);
    // Dividing the size avoids an overflow: a count of 0x40000001 times 4 would wrap to 4 and
    // pass.
    if (count > Message.GetItemSize(blockItem) / 4)
        return false;
    const uint8* ids = Message.GetBlock(blockItem);
    for (uint32 i = 0; i < count && CurrentState == InLobby; ++i)
        if (const GLobbyUser* user = FindUser(LoadU32(ids + 4 * i)))
        {
            if (channel != nullptr)
                Listener.OnLobbyChat(code, channel, user->Name.c_str(), "");
            else
                Listener.OnLobbyLists(code, user, "");
        }
    return true;
}

bool GLobbyClient::OnLobby()
{
    // A copy, because the tag is compared again while a listener call may clear the message. Each
    // branch below also checks the item types, so a known tag with the wrong items ends in
    // Unhandled.
    const std::string tag = Message.GetString(0);
    const auto is = [&](const char* name) { return tag == name; };
    // The user of a message's number item; null (the message ignored) for
    // an id not in the list.
    const auto user = [&](uint32 item) { return FindUser(Message.GetNumber(item)); };
    const auto str = [&](uint32 item) { return Message.GetString(item); };

    if (is("KAL") && Message.Match(1))
        LastKeepAliveReceived = Now();
    else if (is("CLSD") && Message.Match(1))
    {
        Reset();
        Listener.OnLobbyConnectResult(AM_CONNECT_CLOSED, "");
    }
    else if (is("UEC") && Message.Match(1, 0, 2))
    {
        const uint32 count = Message.GetNumber(1);
        if (count > Message.GetItemSize(2) / LobbyRecord::kUserBytes)
            return false;
        for (uint32 i = 0; i < count; ++i)
        {
            const GLobbyUser added = GLobbyUser::Read(Message.GetBlock(2) + LobbyRecord::kUserBytes * i);
            // The first entry for an id wins; repeats and users beyond the limit are dropped
            // without an error.
            if (FindUser(added.Id) != nullptr || Users.size() >= kMaxUsers)
                continue;
            Users.push_back(added);
            // The listener gets the local copy, which outlives a reset of the list. The check that
            // follows stops the loop, since after a reset the message's block must not be read
            // again.
            Listener.OnLobbyLists(GLobbyListener::UserAdded, &added, "");
            if (CurrentState != InLobby)
                break;
        }
    }
    else if (is("ULC") && Message.Match(1, 0))
    {
        if (const GLobbyUser* gone = user(1))
        {
            // The listener hears of the departure while the user is still listed; the copy keeps
            // the data usable if the callback empties the list.
            const GLobbyUser copy = *gone;
            Listener.OnLobbyLists(GLobbyListener::UserLeft, &copy, "");
            // The listener may have reset the client: find the user again.
            if (const GLobbyUser* still = FindUser(copy.Id))
                Users.erase(Users.begin() + (still - Users.data()));
        }
    }
    else if (is("USSC") && Message.Match(1, 0, 1))
    {
        if (const GLobbyUser* found = user(1))
        {
            const std::string status = str(2);
            // A status the client does not know leaves the user as listed.
            for (uint32 i = 0; i < 3; ++i)
                if (status == kLobbyStatusTexts[i])
                {
                    // Here the list changes before the listener is told, so a callback that reads
                    // the list sees the new status.
                    GLobbyUser& changed = Users[size_t(found - Users.data())];
                    changed.Status = i;
                    const GLobbyUser copy = changed;
                    Listener.OnLobbyLists(GLobbyListener::UserStatus, &copy, "");
                    break;
                }
        }
    }
    else if (is("CNC") && Message.Match(1, 0, 1))
    {
        if (const GLobbyUser* found = user(1))
        {
            // The listener gets the user under the old name together with the new one, and the
            // list is changed only afterwards, if the user is still in it.
            const GLobbyUser before = *found;
            const std::string name = std::string(str(2)).substr(0, LobbyRecord::kUserNameBytes - 1);
            Listener.OnLobbyLists(GLobbyListener::UserRenamed, &before, name.c_str());
            if (const GLobbyUser* still = FindUser(before.Id))
                Users[size_t(still - Users.data())].Name = name;
        }
    }
    else if ((is("UGBUD") || is("UBBUD")) && Message.Match(1, 1))
        Listener.OnLobbyLists(is("UGBUD") ? GLobbyListener::UserBuddyGood : GLobbyListener::UserBuddyBad, nullptr, str(1));
    else if ((is("UAU") || is("UNAU")) && Message.Match(1, 0, 2))
        return OnUserIds(is("UAU") ? GLobbyListener::UserAway : GLobbyListener::UserBack, 1, 2, nullptr);
    else if (is("GC") && Message.Match(1, 0, 2))
    {
        const uint32 count = Message.GetNumber(1);
        if (count > Message.GetItemSize(2) / LobbyRecord::kGameBytes)
            return false;
        for (uint32 i = 0; i < count; ++i)
        {
            // One bad record costs only its own row.
            GLobbyGame game;
            if (!ReadListableLobbyGame(Message.GetBlock(2) + LobbyRecord::kGameBytes * i, game, "a listed game"))
                continue;
            // A handle already listed is not overwritten here; changes to a game arrive as GU.
            const bool known = std::any_of(Games.begin(), Games.end(), [&](const GLobbyGame& g) { return g.Handle == game.Handle; });
            if (known || Games.size() >= kMaxGames)
                continue;
            Games.push_back(game);
            Listener.OnLobbyGame(GLobbyListener::GameListed, &game, game.Handle);
            if (CurrentState != InLobby)
                break;
        }
    }
    else if (is("GU") && Message.Match(1, 2))
    {
        if (Message.GetItemSize(1) < LobbyRecord::kGameBytes)
            return false;
        GLobbyGame game;
        // A bad record leaves the listed game as it was. It returns true because false would close
        // the connection.
        if (!ReadListableLobbyGame(Message.GetBlock(1), game, "a game's update"))
            return true;
        // A handle this client never listed is ignored.
        for (GLobbyGame& listed : Games)
            if (listed.Handle == game.Handle)
            {
                listed = game;
                // The break below is needed as well as quick: the callback may have emptied Games,
                // and the loop must not step on through it.
                Listener.OnLobbyGame(GLobbyListener::GameUpdated, &game, game.Handle);
                break;
            }
    }
    else if (is("GF") && Message.Match(1, 0))
    {
        const uint32 handle = Message.GetNumber(1);
        for (size_t i = 0; i < Games.size(); ++i)
            if (Games[i].Handle == handle)
            {
                // Copied and erased before the listener is told, so the callback already sees the
                // list without the game and the index is not used after it.
                const GLobbyGame gone = Games[i];
                Games.erase(Games.begin() + i);
                Listener.OnLobbyGame(GLobbyListener::GameRemoved, &gone, handle);
                break;
            }
    }
    else if (is("GCBR") && Message.Match(1, 0))
        Listener.OnLobbyGame(GLobbyListener::OwnGameHandle, nullptr, Message.GetNumber(1));
    else if (is("JNS") && Message.Match(1, 1, 0, 2, 0, 2))
    {
        const std::string channel = str(1);
        // Both counts are checked before the first listener call, so a bad message is refused
        // whole and the results of OnUserIds below need no check.
        if (Message.GetNumber(2) > Message.GetItemSize(3) / 4 || Message.GetNumber(4) > Message.GetItemSize(5) / 4)
            return false;
        Listener.OnLobbyChat(GLobbyListener::ChatJoined, channel.c_str(), "", "");
        OnUserIds(GLobbyListener::ChatMember, 2, 3, channel.c_str());
        if (CurrentState == InLobby)
            OnUserIds(GLobbyListener::ChatOtherMember, 4, 5, channel.c_str());
    }
    else if ((is("JNFP") || is("JNFBP") || is("JNFAM") || is("LC")) && Message.Match(1, 1))
    {
        const int32 code = is("JNFP")    ? GLobbyListener::ChatProtected
                           : is("JNFBP") ? GLobbyListener::ChatBadPassword
                           : is("JNFAM") ? GLobbyListener::ChatNotAllowed
                                         : GLobbyListener::ChatLeft;
        Listener.OnLobbyChat(code, str(1), "", "");
    }
    else if ((is("UJN") || is("ULV") || is("CHNPS") || is("CHNPD")) && Message.Match(1, 1, 0))
    {
        const int32 code = is("UJN")     ? GLobbyListener::ChatUserJoined
                           : is("ULV")   ? GLobbyListener::ChatUserLeft
                           : is("CHNPS") ? GLobbyListener::ChatUserPromoted
                                         : GLobbyListener::ChatUserDemoted;
        // The message carries only an id; the name comes from the user list.
        if (const GLobbyUser* found = user(2))
            Listener.OnLobbyChat(code, str(1), found->Name.c_str(), "");
    }
    else if (is("CHNT") && Message.Match(1, 1, 0, 1))
    {
        if (const GLobbyUser* found = user(2))
            Listener.OnLobbyChat(GLobbyListener::ChatMessage, str(1), found->Name.c_str(), str(3));
    }
    else if (is("PRVT") && Message.Match(1, 0, 1))
    {
        if (const GLobbyUser* found = user(1))
            Listener.OnLobbyChat(GLobbyListener::ChatPrivate, "", found->Name.c_str(), str(2));
    }
    else if ((is("NMOC") || is("NOOC")) && Message.Match(1, 1))
        Listener.OnLobbyChat(is("NMOC") ? GLobbyListener::ChatNoticeA : GLobbyListener::ChatNoticeB, str(1), "", "");
    else if (is("NEWS") && Message.Match(1, 1, 1))
        Listener.OnLobbyChat(GLobbyListener::ChatNews, str(1), str(2), "");
    else if (is("GOP") && Message.Match(1, 1, 1, 1))
        Listener.OnLobbyChat(GLobbyListener::ChatGameOperator, str(1), str(2), str(3));
    else if ((is("ADMS") || is("ADMU")) && Message.Match(1))
        Listener.OnLobbyChat(is("ADMS") ? GLobbyListener::ChatAdminOn : GLobbyListener::ChatAdminOff, "", "", "");
    else
        Unhandled();
    return true;
}
