#pragma once
// The internet lobby's client: one TCP connection to the lobby server, the
// connect and login steps, the user and game lists the server reports,
// channel and private chat, and the announcement of the games this player
// hosts. The multiplayer object owns one, pumps it once per frame and hears
// of everything through GLobbyListener.
//
// States: 0 offline -> 1 hello (at the server's port, which names the
// community ports) -> 2 login (at the community's port) -> 3 in the lobby,
// and back to 0 after the server's "CLSD", a failure, a time-out or a reset.
//
// Differences from the obvious port of the original, on purpose:
// - Nothing blocks the main thread: the name look-up runs on a worker
//   thread and the connects are non-blocking, polled by Pump.
// - The client itself fails a connection that has not reached the lobby
//   within 10 s (result 7), so the listener needs no timer of its own.
// - Every message from the server is checked (LobbyMessage.h); a damaged
//   one, or one whose count does not fit its block, closes the connection
//   with a log line and reports error 1. A game handle the client has not
//   listed and a request made outside the lobby are refused, never fatal.
//   A game record whose host name does not fit its field, or whose address
//   is no single host's (0.x, multicast, reserved or broadcast), is not
//   listed (an update bringing one is ignored); the connection stays.
// - The password lives only in memory from Connect until the login is sent
//   (or the client resets), is wiped there, and is never logged or dumped.
// - A keep-alive from the server is not reported as a connect result.

#include <memory>
#include <string>
#include <vector>

#include "core/io/NetworkDoor.h"
#include "game/network/lobby/LobbyMessage.h"
#include "game/network/lobby/LobbyRecords.h"

// The connect results, as the lobby form names them (GetLobbyConnectResultName).
enum GLobbyConnectResult : int32
{
    AM_CONNECT_OK = 0,
    AM_CONNECT_BAD_USERPASSWORD = 1,
    AM_CONNECT_NICK_TOO_LONG = 3,
    AM_CONNECT_BANNED = 4,
    AM_CONNECT_BAD_COMMUNITY = 5,
    AM_CONNECT_SERVER_FULL = 6,
    AM_CONNECT_KEEPALIVE = 7,
    AM_CONNECT_CLOSED = 8,
    // A refused account; the listener ignores it (the login then times out).
    AM_CONNECT_ACCOUNT_REFUSED = 12,
};
// "AM_CONNECT_OK" ...; "" for a code without a name.
const char* GetLobbyConnectResultName(int32 code);

// What the client reports. Texts are UTF-8 and live for the call only.
class GLobbyListener
{
public:
    // The chat codes: channel a, user b, text c where they apply.
    enum ChatCode : int32
    {
        ChatJoined = 2,           // "JNS": a channel
        ChatProtected = 3,        // "JNFP"
        ChatBadPassword = 4,      // "JNFBP"
        ChatNotAllowed = 13,      // "JNFAM"
        ChatLeft = 5,             // "LC"
        ChatMessage = 6,          // "CHNT": a channel, b user, c text
        ChatMember = 7,           // "JNS" first list: a channel, b user
        ChatOtherMember = 8,      // "JNS" second list
        ChatUserJoined = 9,       // "UJN": a channel, b user
        ChatUserLeft = 10,        // "ULV": a channel, b user
        ChatNoticeA = 11,         // "NMOC": a text
        ChatNoticeB = 12,         // "NOOC": a text
        ChatUserPromoted = 15,    // "CHNPS": a channel, b user
        ChatUserDemoted = 16,     // "CHNPD": a channel, b user
        ChatPrivate = 17,         // "PRVT": b user, c text
        ChatAdminOn = 18,         // "ADMS"
        ChatAdminOff = 19,        // "ADMU"
        ChatNews = 20,            // "NEWS": a, b
        ChatGameOperator = 21,    // "GOP": a, b, c
    };
    enum ListCode : int32
    {
        UserAdded = 0,
        UserLeft = 1,
        UserStatus = 2,
        UserRenamed = 3, // text: the new name
        UserBuddyGood = 4,
        UserBuddyBad = 5,
        UserAway = 6,
        UserBack = 7,
    };
    enum GameCode : int32
    {
        OwnGameHandle = 0,
        GameUpdated = 1,
        GameListed = 2,
        GameRemoved = 3,
    };
    enum ErrorCode : int32
    {
        ErrorConnection = 1, // failed, lost or timed out
    };

    virtual ~GLobbyListener() = default;
    virtual void OnLobbyError(int32 code) = 0;
    virtual void OnLobbyChat(int32 code, const char* a, const char* b, const char* c) = 0;
    // user is null for codes 4 and 5 (text the user's name).
    virtual void OnLobbyLists(int32 code, const GLobbyUser* user, const char* text) = 0;
    virtual void OnLobbyConnectResult(int32 code, const char* argument) = 0;
    // game is the listed game (codes 1-3) or null (code 0, handle only).
    virtual void OnLobbyGame(int32 code, const GLobbyGame* game, uint32 handle) = 0;
    // 0 the account exists, 1 created.
    virtual void OnLobbyAccounts(int32 code, const char* text) = 0;
};

// Milliseconds from any fixed start; tests give a clock they move by hand.
class GLobbyClock
{
public:
    virtual ~GLobbyClock() = default;
    virtual uint32 NowMs() = 0;
};

class GLobbyClient
{
public:
    static constexpr uint16 kDefaultPort = 7001;
    static constexpr const char* kProduct = "qzr";
    static constexpr uint32 kMaxNameCharacters = 15;
    static constexpr uint32 kMaxNameBytes = 63;
    static constexpr uint32 kMaxPasswordBytes = 63;
    static_assert(kMaxNameBytes == LobbyRecord::kHostNameMaxBytes && kMaxNameCharacters == LobbyRecord::kHostNameMaxCharacters,
                  "a game's host is a lobby user");
    static constexpr uint32 kMaxProductBytes = 255;
    static constexpr uint32 kMaxCommunities = 32;
    static constexpr uint32 kConnectTimeoutMs = 10000;
    // Bounds on what a server may make this client keep.
    static constexpr size_t kMaxUsers = 8192;
    static constexpr size_t kMaxGames = 1024;

    enum State : int32
    {
        Offline = 0,
        Hello = 1,
        Login = 2,
        InLobby = 3,
    };

    // clock null: the system's counter.
    explicit GLobbyClient(GLobbyListener& listener, GLobbyClock* clock = nullptr);
    ~GLobbyClient();
    GLobbyClient(const GLobbyClient&) = delete;
    GLobbyClient& operator=(const GLobbyClient&) = delete;

    // The server, from the settings: a host name or dotted address and a
    // port. An empty host switches the lobby off.
    void SetServer(const std::string& host, uint16 port);
    bool IsEnabled() const { return !Host.empty(); }
    // The same from the start-up settings (LobbyServer, LobbyPort); a port
    // outside 1-65535 is logged and the default used.
    void SetServerFromSettings();

    // Starts connecting; see the file comment. Empty texts do nothing; a
    // name of more than 15 characters reports result 3 at once.
    void Connect(const char* product, const char* userName, const char* password);
    bool IsConnected() const { return CurrentState == InLobby; }
    State GetState() const { return CurrentState; }
    // Keep-alive, time-outs, sending and receiving; once per frame.
    void Pump();
    // In the lobby: says goodbye and keeps the connection until the server
    // closes it (keep pumping while IsConnected); otherwise closes at once.
    void Disconnect();

    // Requests; false (and nothing sent) outside the lobby.
    bool JoinChannel(const char* channel, const char* password = nullptr);
    bool ChannelMessage(const char* channel, const char* text);
    // False, and nothing sent, for a name not in the user list.
    bool PrivateMessage(const char* userName, const char* text);
    bool SetStatus(GLobbyStatus status);
    // Announcements, queued while logging in or in the lobby.
    bool StartGame(const GLobbyGame& game);
    bool UpdateGame(const GLobbyGame& game);
    bool FinishGame(uint32 handle);

    // Bytes read from the server: kept, and every whole message handled in
    // the current state. Pump calls it with what the socket gave; a damaged
    // message closes the connection.
    void TakeReceived(const uint8* bytes, uint32 count);

    const std::vector<GLobbyUser>& GetUsers() const { return Users; }
    const std::vector<GLobbyGame>& GetGames() const { return Games; }
    const GLobbyUser* FindUser(uint32 id) const;
    const std::string& GetUserName() const { return UserName; }

private:
    struct Community
    {
        std::string Name;
        int32 Port = 0;
    };

    uint32 Now();
    void Reset();
    // Closes with error 1 and a log line.
    void Fail(const char* why);
    bool Queue(const char* format, const gen::Data::PackArgument* list, uint32 count);
    template <typename... A> bool Send(const char* format, const A&... arguments)
    {
        const gen::Data::PackArgument list[] = {gen::Data::PackArgument(arguments)...};
        return Queue(format, list, sizeof...(A));
    }
    bool SendRecord(const char* tag, const GLobbyGame& game);
    void WipeSecrets();
    // Handlers of the three connected states: false for a message that
    // claims more than it holds (the connection is then closed).
    // Handles the whole messages received, until one closes the connection.
    void HandleReceived();
    bool OnHello();
    bool OnLogin();
    bool OnLobby();
    bool OnUserIds(int32 code, uint32 countItem, uint32 blockItem, const char* channel);
    void Unhandled();

    GLobbyListener& Listener;
    GLobbyClock* Clock;
    std::unique_ptr<NetworkDoor::GStreamSocket> Socket;
    State CurrentState = Offline;
    std::string Host;
    uint16 Port = kDefaultPort;
    std::string Product, UserName, Password;
    std::vector<Community> Communities;
    std::vector<GLobbyUser> Users;
    std::vector<GLobbyGame> Games;
    gen::Buffer Received{128}, Outgoing{128};
    gen::Data Message;
    uint32 TimeoutSeconds = 0;
    uint32 LastKeepAliveReceived = 0, LastKeepAliveSent = 0, ConnectStarted = 0;
};
