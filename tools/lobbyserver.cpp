// A lobby server for a LAN game and for the lobby client's tests:
//
//     lobbyserver [--port N] [--community-port N] [--bind ADDRESS] [--users FILE]
//                 [--timeout SECONDS] [--control]
//     lobbyserver --user-line NAME SALT      (reads the password on stdin)
//
// The hello port (default 7001) tells a client the communities and their
// ports ("COMM") and closes ("CLSD"); the community "qzr" listens on its own
// port (default the hello port + 1; 0 picks free ports). Logins are checked
// against the users file: one user a line, "NAME SALT DIGEST [banned]",
// DIGEST the hex MD5 of "SALT:PASSWORD" (--user-line writes such a line);
// without a file every name is let in. The server keeps the users, the
// channels, the listed games (each stamped with its announcer's address and
// login name, whatever the record said), passes channel and private messages on,
// answers keep-alives and drops a client silent for longer than the
// time-out (default 30 s, announced at login).
//
// On start it prints "lobbyserver hello PORT community PORT". With
// --control it reads commands from stdin, one a line, and answers "ok"
// once each has been applied: the tests' way to make it misbehave.
//   silence            send nothing more to anybody
//   split N            send in pieces of at most N bytes, one per turn
//   raw HEX            send these bytes to every logged-in client
//   drop               close every client connection
//   nocommunity        leave "qzr" out of the community list
//   hang               accept at the hello port but never answer
//   refuse TAG         answer every login with TAG ("LGNFB", ...)
//   users              print "users N" (logged-in users), then "ok"
//   count TAG          print "count N": the messages TAG received so far
//   games              print one line a listed game: "game HANDLE started S
//                      kind K version V places P players Q host H name NAME"
//   status NAME        print "status XX": the status the user NAME set last
//
// It reads the lobby format with its own reader, not the game's: a second,
// independent reading of the same bytes is what the client is tested
// against.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/base/MD5.h"
#include "platform/Clock.h"
#include "platform/StreamSocket.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Game records are taken from clients at exactly this size, so the fixed offsets read later, the
// last being the number at 1552, lie inside the block.
constexpr uint32_t kServerGameRecordBytes = 1564;
// The size is the sum of the id (4), the name field (68) and the status number (4), as UserRecord
// lays them out.
constexpr uint32_t kServerUserRecordBytes = 76;
// A game record's host name: a user name's field, after the version text.
constexpr uint32_t kServerGameHostOffset = 1480;
// The field ends at 1480 + 68 = 1548, where the number of places begins.
constexpr uint32_t kServerGameHostBytes = 68;
// Shorter than the field, so a stamped name is followed by at least five zero bytes.
constexpr uint32_t kServerHostNameMaxBytes = 63;
// A length above this (1048576 bytes) is treated as damage at once, rather than making the server
// collect input for a message that may never be complete.
constexpr uint32_t kServerMaxMessage = 1u << 20;
const char* const kServerProduct = "qzr";

// Puts the number together byte by byte, lowest first, so neither the machine's byte order nor the
// alignment of the address matters. The bytes 1c 06 00 00 give 28 + 6 * 256 = 1564.
uint32_t ServerLoad32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The inverse of ServerLoad32: the lowest byte goes first, and four bytes must be writable at the
// address.
void ServerStore32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// One item of a message as the server sees it.
struct ServerItem
{
    // Tells which one of the three fields below is filled; the other two keep their defaults.
    char Type = 0; // 'n', 's' or 'b'
    uint32_t Number = 0;
    std::string Text;
    Bytes Block;
};

// A parsed message. ServerTakeMessage hands one out only with at least one item and a text in
// front, which Tag relies on.
struct ServerMessage
{
    std::vector<ServerItem> Items;
    // Gives one letter an item, tag included: a login with tag, name and password is "sss". Handle
    // compares this before it touches Items by index, so a message with too few or wrong items
    // does not reach a branch that reads them.
    std::string Shape() const
    {
        std::string out;
        for (const ServerItem& item : Items)
            out += item.Type;
        return out;
    }
    const std::string& Tag() const { return Items[0].Text; }
};

// Parses the message at the front of in; 1 one taken off, 0 not whole yet,
// -1 damaged.
int ServerTakeMessage(Bytes& in, ServerMessage& out)
{
    // The length itself may still be on its way. Both "not whole yet" returns leave the input as
    // it is, so the next call starts again from the same front.
    if (in.size() < 4)
        return 0;
    const uint32_t total = ServerLoad32(in.data());
    // At least 8 bytes are needed to hold the length and the item count; the length counts itself.
    if (total < 8 || total > kServerMaxMessage)
        return -1;
    if (in.size() < total)
        return 0;
    const uint32_t count = ServerLoad32(in.data() + 4);
    // An empty message would have no tag. The limit of 8 items is tested before the product 8 *
    // count is formed, so that product stays small, and the table of types and offsets must fit in
    // the message.
    if (count == 0 || count > 8 || 8 + 8 * count > total)
        return -1;
    const uint8_t* payload = in.data() + 8 + 8 * count;
    const uint32_t payloadSize = total - 8 - 8 * count;
    out.Items.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t type = ServerLoad32(in.data() + 8 + 8 * i);
        const uint32_t begin = ServerLoad32(in.data() + 12 + 8 * i);
        // The table holds no lengths: an item ends where the next one begins, and the last ends
        // with the payload. The next item's offset is at 12 + 8 * (i + 1), which is 20 + 8 * i.
        const uint32_t end = i + 1 < count ? ServerLoad32(in.data() + 20 + 8 * i) : payloadSize;
        // Offsets count from the start of the payload, not of the message. This test also forces
        // them to be in rising order, since each end is the next item's begin.
        if (begin > end || end > payloadSize)
            return -1;
        ServerItem item;
        if (type == 0)
        {
            // Bytes beyond the first four of a number are ignored.
            if (end - begin < 4)
                return -1;
            item.Type = 'n';
            item.Number = ServerLoad32(payload + begin);
        }
        else if (type == 1)
        {
            // The search stays within the item, so a text without its closing zero, or an item of
            // no bytes, counts as damaged instead of running into the next one.
            const void* nul = std::memchr(payload + begin, 0, end - begin);
            if (nul == nullptr)
                return -1;
            item.Type = 's';
            item.Text.assign(reinterpret_cast<const char*>(payload + begin), static_cast<const uint8_t*>(nul) - (payload + begin));
        }
        else if (type == 2)
        {
            // A block has no inner form to check and may be empty.
            item.Type = 'b';
            item.Block.assign(payload + begin, payload + end);
        }
        else
            return -1;
        out.Items.push_back(std::move(item));
    }
    // Items[0] exists because a count of 0 was turned away above.
    if (out.Items[0].Type != 's')
        return -1;
    // Only a message that parsed completely is removed; bytes of a following message stay for the
    // next call.
    in.erase(in.begin(), in.begin() + total);
    return 1;
}

// Builds one message: items are appended in order.
class ServerWriter
{
public:
    // The tag becomes the first item, as ServerTakeMessage also demands of the messages it reads.
    explicit ServerWriter(const std::string& tag) { S(tag); }
    ServerWriter& S(const std::string& text)
    {
        // The closing zero is sent as part of the item, hence the + 1.
        Add(1, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
        return *this;
    }
    ServerWriter& N(uint32_t value)
    {
        uint8_t bytes[4];
        ServerStore32(bytes, value);
        Add(0, bytes, 4);
        return *this;
    }
    // An empty block still gets its entry in the table, so the receiver sees the same number of
    // items.
    ServerWriter& B(const Bytes& block)
    {
        Add(2, block.data(), block.size());
        return *this;
    }
    // Joins header, table and payload. For "GF" with one number the table takes 16 bytes and the
    // payload 3 + 4, so the offsets are 0 and 3 and the total is 8 + 16 + 7 = 31.
    Bytes Finish() const
    {
        Bytes out(8 + 8 * Types.size());
        ServerStore32(out.data(), uint32_t(out.size() + Payload.size()));
        ServerStore32(out.data() + 4, uint32_t(Types.size()));
        for (size_t i = 0; i < Types.size(); ++i)
        {
            ServerStore32(out.data() + 8 + 8 * i, Types[i]);
            ServerStore32(out.data() + 12 + 8 * i, Offsets[i]);
        }
        out.insert(out.end(), Payload.begin(), Payload.end());
        return out;
    }

private:
    // The offset is taken before the bytes are appended, so it marks the item's start. Items
    // follow one another without padding.
    void Add(uint32_t type, const uint8_t* bytes, size_t size)
    {
        Types.push_back(type);
        Offsets.push_back(uint32_t(Payload.size()));
        Payload.insert(Payload.end(), bytes, bytes + size);
    }
    std::vector<uint32_t> Types, Offsets;
    Bytes Payload;
};

// One entry of the users file, kept in a map under the user's name.
struct ServerAccount
{
    std::string Salt, Digest;
    bool Banned = false;
};

// The result is in lower-case hex and Login compares it as plain text, so a digest written in
// capitals in the users file would not match.
std::string ServerDigest(const std::string& salt, const std::string& password)
{
    const std::string text = salt + ":" + password;
    GMD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8*>(text.data()), int(text.size()));
    uint8 digest[16];
    MD5Final(digest, &context);
    // Each step writes two digits and a zero that the next step overwrites; the last zero lands at
    // index 32.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// One accepted connection, from either port. Clients holds it by pointer, so its address stays the
// same while the list grows or shrinks.
struct ServerClient
{
    Platform::GStreamSocket Socket;
    bool Hello = false; // a hello-port connection: closed once answered
    bool LoggedIn = false;
    bool Closing = false; // close once everything is sent
    // Stays 0 until login; ids handed out start at 1.
    uint32_t Id = 0;
    std::string Name;
    std::string Status = "ch";
    // In keeps bytes that do not yet make a whole message, Out what the socket has not yet taken.
    Bytes In, Out;
    // In ServerNowMs time. Any received bytes renew it, not just whole messages.
    int64_t LastHeard = 0;
};

// The starting point of this clock has no meaning here; the server only compares two readings.
int64_t ServerNowMs()
{
    int64 ticks = 0, frequency = 1;
    Platform::QueryCounterFrequency(frequency);
    Platform::QueryCounter(ticks);
    return int64_t(ticks / (frequency / 1000));
}

// Holds all of the server's state and runs it in turns on one thread. Handling a message only
// appends to the Out of the clients concerned; Flush does the sending and the end of Turn the
// removing. Clients therefore does not change while a message is being handled, and loops over it
// may queue freely.
class LobbyServer
{
public:
    bool Start(uint32_t address, uint16_t helloPort, uint16_t communityPort)
    {
        if (!HelloListener.Listen(address, helloPort))
            return false;
        // With the default hello port 7001 this gives 7002. When both are 0 the community listener
        // gets 0 as well and picks its own free port.
        if (communityPort == 0 && helloPort != 0)
            communityPort = uint16_t(helloPort + 1);
        return CommunityListener.Listen(address, communityPort);
    }
    // Both ports are asked of the listeners, so a port picked by the system is the one reported.
    uint16_t HelloPort() const { return HelloListener.LocalPort(); }
    uint16_t CommunityPort() const { return CommunityListener.LocalPort(); }

    // CheckAccounts is kept apart from the map, so a users file without a single entry refuses
    // every name instead of admitting every one.
    std::map<std::string, ServerAccount> Accounts;
    bool CheckAccounts = false;
    // In seconds. The same value is announced in the login answer and enforced in Turn.
    uint32_t Timeout = 30;

    // One turn: accept, read, answer, send. True when anything happened.
    bool Turn()
    {
        bool busy = false;
        for (bool hello : {true, false})
        {
            Platform::GStreamSocket socket;
            // Takes every waiting connection, not one a turn. The socket variable is moved from
            // and filled again by the next Accept.
            while ((hello ? HelloListener : CommunityListener).Accept(socket))
            {
                auto client = std::make_unique<ServerClient>();
                client->Socket = std::move(socket);
                client->Hello = hello;
                client->LastHeard = ServerNowMs();
                // While hanging, the connection is still kept in Clients, so the other side sees
                // it open but gets no answer.
                if (hello && !Hang)
                {
                    std::string list;
                    uint32_t count = 0;
                    if (!NoCommunity)
                    {
                        list = std::string(kServerProduct) + "=" + std::to_string(CommunityPort());
                        ++count;
                    }
                    // For community port 7002 the list reads "qzr=7002*other=7102" with count 2;
                    // without the first community it is "other=7102" with count 1.
                    list += std::string(list.empty() ? "" : "*") + "other=" + std::to_string(CommunityPort() + 100);
                    ++count;
                    Queue(*client, ServerWriter("COMM").N(count).S(list).Finish());
                    Queue(*client, ServerWriter("CLSD").Finish());
                    // Closing does not cut the answer off: the client is removed only after Out
                    // has been sent.
                    client->Closing = true;
                }
                Clients.push_back(std::move(client));
                busy = true;
            }
        }
        // Read after accepting, so it is not earlier than the LastHeard of a client that has just
        // arrived.
        const int64_t now = ServerNowMs();
        for (size_t i = 0; i < Clients.size(); ++i)
        {
            ServerClient& client = *Clients[i];
            uint8_t chunk[4096];
            // Reads until the socket has nothing more for now (0) or has failed or closed (below
            // 0).
            for (;;)
            {
                const int64 got = client.Socket.Receive(chunk, sizeof chunk);
                if (got <= 0)
                {
                    // What was queued can no longer be delivered, and removal waits for Out to be
                    // empty, so it is thrown away.
                    if (got < 0)
                        client.Closing = true, client.Out.clear();
                    break;
                }
                busy = true;
                client.LastHeard = now;
                client.In.insert(client.In.end(), chunk, chunk + got);
            }
            ServerMessage message;
            int taken = 0;
            // Handling a message may set Closing, which ends the loop: whatever the client sent
            // after a BYE, for example, is not acted on.
            while (!client.Closing && (taken = ServerTakeMessage(client.In, message)) == 1)
                Handle(client, message);
            if (taken < 0)
            {
                std::fprintf(stderr, "lobbyserver: damaged message from %s, closing\n", client.Name.c_str());
                client.Closing = true;
                client.Out.clear();
            }
            // Applies to logged-in clients only. With a time-out of 30 a silence of exactly 30000
            // ms is still allowed, 30001 ms is not. Out is kept, so what was queued is sent first.
            if (client.LoggedIn && now - client.LastHeard > int64_t(Timeout) * 1000)
                client.Closing = true;
        }
        // Sending waits until all clients have been handled, so a message passed from one client
        // to another can go out in the same turn whichever stands first in the list.
        for (auto& client : Clients)
            busy |= Flush(*client);
        for (size_t i = 0; i < Clients.size();)
        {
            // Under Silence nothing is sent and Out might not empty, so a closing client goes at
            // once.
            if (Clients[i]->Closing && (Clients[i]->Out.empty() || Silence))
            {
                // Taken out of the list before Left runs, so the farewell messages are not queued
                // for the one that is gone. The pointer keeps its name and id alive until then.
                std::unique_ptr<ServerClient> gone = std::move(Clients[i]);
                Clients.erase(Clients.begin() + i);
                if (gone->LoggedIn)
                    Left(*gone);
                busy = true;
            }
            else
                ++i;
        }
        return busy;
    }

    // A control command; false for one it does not know.
    bool Control(const std::string& line)
    {
        // Runs one command at once. A query prints its lines here, before the caller prints "ok".
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "silence")
            Silence = true;
        else if (verb == "split")
            words >> Split;
        else if (verb == "nocommunity")
            NoCommunity = true;
        else if (verb == "hang")
            Hang = true;
        else if (verb == "refuse")
            words >> RefuseTag;
        else if (verb == "drop")
        {
            // The connections are only marked; the next Turn closes them and tells the rest.
            for (auto& client : Clients)
                client->Closing = true, client->Out.clear();
        }
        else if (verb == "users")
        {
            uint32_t count = 0;
            for (auto& client : Clients)
                count += client->LoggedIn && !client->Closing;
            std::printf("users %u\n", count);
        }
        else if (verb == "count")
        {
            std::string tag;
            words >> tag;
            // Looking up a tag not received so far adds it with the count 0, which is what gets
            // printed.
            std::printf("count %u\n", Heard[tag]);
        }
        else if (verb == "games")
        {
            for (auto& [handle, game] : Games)
            {
                // The texts come from the client's block and may lack a closing zero, so each is
                // measured only up to the end of its field: the name from 12 to 268, the kind at
                // 268, the version from 269 to 1480.
                const uint8_t* record = game.Record.data();
                const std::string name(reinterpret_cast<const char*>(record + 12), strnlen(reinterpret_cast<const char*>(record + 12), 256));
                const std::string version(reinterpret_cast<const char*>(record + 269),
                                          strnlen(reinterpret_cast<const char*>(record + 269), kServerGameHostOffset - 269));
                const std::string host(reinterpret_cast<const char*>(record + kServerGameHostOffset),
                                       strnlen(reinterpret_cast<const char*>(record + kServerGameHostOffset), kServerGameHostBytes));
                std::printf("game %u started %u kind %c version %s places %u players %u host %s name %s\n", handle,
                            ServerLoad32(record + 8), record[268] != 0 ? char(record[268]) : '?', version.c_str(),
                            ServerLoad32(record + 1548), ServerLoad32(record + 1552), host.c_str(), name.c_str());
            }
        }
        else if (verb == "status")
        {
            std::string name;
            words >> name;
            // Prints a line for each logged-in user of that name, and none when there is no such
            // user.
            for (auto& client : Clients)
                if (client->LoggedIn && client->Name == name)
                    std::printf("status %s\n", client->Status.c_str());
        }
        else if (verb == "raw")
        {
            std::string hex;
            words >> hex;
            Bytes bytes;
            // Two digits make a byte and a single last digit is dropped: "0a1" sends just 0a.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
            for (auto& client : Clients)
                if (client->LoggedIn)
                    Queue(*client, bytes);
        }
        else
            return false;
        return true;
    }

private:
    // Output made during Silence is dropped, not saved up.
    void Queue(ServerClient& client, const Bytes& bytes)
    {
        if (!Silence)
            client.Out.insert(client.Out.end(), bytes.begin(), bytes.end());
    }

    // Without an exception given, except is null and matches no client, so the sender of a message
    // gets its own echo.
    void ToAll(const Bytes& bytes, const ServerClient* except = nullptr)
    {
        for (auto& client : Clients)
            if (client->LoggedIn && !client->Closing && client.get() != except)
                Queue(*client, bytes);
    }

    bool Flush(ServerClient& client)
    {
        if (client.Out.empty() || Silence)
            return false;
        // With Split at 3 and 10 bytes waiting, the pieces are 3, 3, 3 and 1 over four turns, if
        // the socket takes each one whole.
        const uint32_t count = Split > 0 ? std::min<uint32_t>(Split, uint32_t(client.Out.size())) : uint32_t(client.Out.size());
        const int64 sent = client.Socket.Send(client.Out.data(), count);
        if (sent < 0)
        {
            client.Out.clear();
            client.Closing = true;
            return true;
        }
        // The socket may take fewer bytes than offered; the rest stays in front for the next turn.
        client.Out.erase(client.Out.begin(), client.Out.begin() + sent);
        return sent > 0;
    }

    Bytes UserRecord(const ServerClient& client) const
    {
        Bytes record(kServerUserRecordBytes, 0);
        ServerStore32(record.data(), client.Id);
        // At most 67 bytes are copied into the zeroed record, so byte 71 stays 0 and ends the
        // name.
        std::memcpy(record.data() + 4, client.Name.data(), std::min<size_t>(client.Name.size(), 67));
        ServerStore32(record.data() + 72, client.Status == "fg" ? 1 : client.Status == "pl" ? 2 : 0);
        return record;
    }

    // The host of a game is who announced it, whatever the record says.
    static void StampHost(Bytes& record, const ServerClient& client)
    {
        // The whole field is cleared first, so that nothing of a longer name in the client's
        // record is left behind the stamped one.
        std::memset(record.data() + kServerGameHostOffset, 0, kServerGameHostBytes);
        std::memcpy(record.data() + kServerGameHostOffset, client.Name.data(),
                    std::min<size_t>(client.Name.size(), kServerHostNameMaxBytes));
    }

    // Clients on their way out are not found, so callers drop what was meant for them. The pointer
    // is good only until the client is removed.
    ServerClient* FindUser(uint32_t id)
    {
        for (auto& client : Clients)
            if (client->LoggedIn && client->Id == id && !client->Closing)
                return client.get();
        return nullptr;
    }

    // Handle has already checked that the message is three texts, so items 1 and 2 exist.
    void Login(ServerClient& client, const ServerMessage& message)
    {
        const std::string& name = message.Items[1].Text;
        const std::string& password = message.Items[2].Text;
        // A tag set by "refuse" comes before the account check and needs no users file. The
        // password is checked before the ban, so a banned user with a wrong password gets "LGNFP",
        // not "LGNFB".
        std::string refusal = RefuseTag;
        if (refusal.empty() && CheckAccounts)
        {
            auto found = Accounts.find(name);
            if (found == Accounts.end())
                refusal = "LGNFNU";
            else if (ServerDigest(found->second.Salt, password) != found->second.Digest)
                refusal = "LGNFP";
            else if (found->second.Banned)
                refusal = "LGNFB";
        }
        if (!refusal.empty())
        {
            ServerWriter reply(refusal);
            // These two refusals carry a text as well; the others are the bare tag.
            if (refusal == "LGNFP" || refusal == "LGNFNU")
                reply.S("refused");
            Queue(client, reply.Finish());
            client.Closing = true;
            return;
        }
        // Set before the user list is built, so the newcomer finds its own record, with its new
        // id, in that list.
        client.LoggedIn = true;
        client.Id = NextUserId++;
        client.Name = name;
        Queue(client, ServerWriter("LGNS").S("welcome").N(Timeout).Finish());
        // The newcomer gets everybody, the others get the newcomer.
        Bytes records;
        uint32_t count = 0;
        for (auto& other : Clients)
            if (other->LoggedIn && !other->Closing)
            {
                const Bytes record = UserRecord(*other);
                records.insert(records.end(), record.begin(), record.end());
                ++count;
            }
        Queue(client, ServerWriter("UEC").N(count).B(records).Finish());
        ToAll(ServerWriter("UEC").N(1).B(UserRecord(client)).Finish(), &client);
        // With no games listed, no message is sent at all.
        if (!Games.empty())
        {
            Bytes all;
            for (auto& [handle, game] : Games)
                all.insert(all.end(), game.Record.begin(), game.Record.end());
            Queue(client, ServerWriter("GC").N(uint32_t(Games.size())).B(all).Finish());
        }
    }

    // Tells the others that a user has gone: first out of its channels, then its games, then the
    // user itself. The client must already be out of Clients.
    void Left(ServerClient& client)
    {
        for (auto& [name, members] : Channels)
            if (members.erase(client.Id) > 0)
                for (uint32_t id : members)
                    if (ServerClient* other = FindUser(id))
                        Queue(*other, ServerWriter("ULV").S(name).N(client.Id).Finish());
        for (auto it = Games.begin(); it != Games.end();)
        {
            if (it->second.Owner == client.Id)
            {
                ToAll(ServerWriter("GF").N(it->first).Finish());
                it = Games.erase(it);
            }
            else
                ++it;
        }
        ToAll(ServerWriter("ULC").N(client.Id).Finish());
    }

    // Carries out one message. A known tag with the wrong shape matches no branch and, after
    // login, is only reported on stderr.
    void Handle(ServerClient& client, const ServerMessage& message)
    {
        const std::string shape = message.Shape();
        const std::string& tag = message.Tag();
        // Counted before any check, so ignored messages and those sent before login are included.
        ++Heard[tag];
        if (tag == "KAL" && shape == "s")
        {
            Queue(client, ServerWriter("KAL").Finish());
            return;
        }
        if (!client.LoggedIn)
        {
            // Before login only a keep-alive or a login is accepted; anything else, and a login at
            // the hello port, closes the connection.
            if (!client.Hello && tag == "LGNUP" && shape == "sss")
                Login(client, message);
            else
                client.Closing = true;
            return;
        }
        if (tag == "BYE" && shape == "s")
        {
            Queue(client, ServerWriter("CLSD").Finish());
            client.Closing = true;
        }
        else if ((tag == "JN" && shape == "ss") || (tag == "JNP" && shape == "sss"))
        {
            const std::string& channel = message.Items[1].Text;
            // The first to join creates the channel. It stays in the map, empty, after the last
            // member has left.
            std::set<uint32_t>& members = Channels[channel];
            // The members are told before the newcomer is added, so on a first join it gets no
            // notice about itself.
            for (uint32_t id : members)
                if (ServerClient* other = FindUser(id))
                    Queue(*other, ServerWriter("UJN").S(channel).N(client.Id).Finish());
            members.insert(client.Id);
            // The ids are packed as four bytes each in rising order, as the set keeps them:
            // members 1 and 3 give 01 00 00 00 03 00 00 00.
            Bytes ids;
            for (uint32_t id : members)
            {
                uint8_t bytes[4];
                ServerStore32(bytes, id);
                ids.insert(ids.end(), bytes, bytes + 4);
            }
            Queue(client, ServerWriter("JNS").S(channel).N(uint32_t(members.size())).B(ids).N(0).B({}).Finish());
        }
        else if (tag == "CHNM" && shape == "sss")
        {
            // Looked up with find, so a message to an unknown channel does not create it. Only
            // members may speak, and the speaker gets the text back too.
            auto found = Channels.find(message.Items[1].Text);
            if (found != Channels.end() && found->second.count(client.Id) > 0)
                for (uint32_t id : found->second)
                    if (ServerClient* other = FindUser(id))
                        Queue(*other, ServerWriter("CHNT").S(found->first).N(client.Id).S(message.Items[2].Text).Finish());
        }
        else if (tag == "PRVM" && shape == "sns")
        {
            // A message to an id that is not logged in is dropped without an answer.
            if (ServerClient* other = FindUser(message.Items[1].Number))
                Queue(*other, ServerWriter("PRVT").N(client.Id).S(message.Items[2].Text).Finish());
        }
        else if (tag == "USSTU" && shape == "ss")
        {
            const std::string& status = message.Items[1].Text;
            // Any other status is ignored in silence, which keeps Status to the values UserRecord
            // can turn into a number.
            if (status == "ch" || status == "fg" || status == "pl")
            {
                client.Status = status;
                ToAll(ServerWriter("USSC").N(client.Id).S(status).Finish());
            }
        }
        else if (tag == "SG" && shape == "sb" && message.Items[1].Block.size() == kServerGameRecordBytes)
        {
            ServerGame game;
            game.Owner = client.Id;
            game.Record = message.Items[1].Block;
            // Handles count up and are not given out again when a game ends.
            const uint32_t handle = NextGameHandle++;
            // The server overwrites the handle and the address at the front of the record, so what
            // the client put there does not count.
            ServerStore32(game.Record.data(), handle);
            ServerStore32(game.Record.data() + 4, client.Socket.PeerAddress());
            StampHost(game.Record, client);
            Games[handle] = game;
            // The announcer learns its handle before the broadcast of the same game reaches it.
            Queue(client, ServerWriter("GCBR").N(handle).Finish());
            ToAll(ServerWriter("GC").N(1).B(game.Record).Finish());
        }
        else if (tag == "UG" && shape == "sb" && message.Items[1].Block.size() == kServerGameRecordBytes)
        {
            const uint32_t handle = ServerLoad32(message.Items[1].Block.data());
            auto found = Games.find(handle);
            // Only the announcer may change a game; an unknown handle or another's game is passed
            // over.
            if (found != Games.end() && found->second.Owner == client.Id)
            {
                // The new record replaces the old one whole, so the address stamped at the
                // announcement is saved first and put back. The handle needs no such care, as the
                // game was found by it.
                const uint32_t address = ServerLoad32(found->second.Record.data() + 4);
                found->second.Record = message.Items[1].Block;
                ServerStore32(found->second.Record.data() + 4, address);
                StampHost(found->second.Record, client);
                ToAll(ServerWriter("GU").B(found->second.Record).Finish());
            }
        }
        else if (tag == "FG" && shape == "sn")
        {
            auto found = Games.find(message.Items[1].Number);
            if (found != Games.end() && found->second.Owner == client.Id)
            {
                // The handle is read from the entry, so the message must be built before the entry
                // is erased.
                ToAll(ServerWriter("GF").N(found->first).Finish());
                Games.erase(found);
            }
        }
        else
            std::fprintf(stderr, "lobbyserver: ignored \"%s\" (%s) from %s\n", tag.c_str(), shape.c_str(), client.Name.c_str());
    }

    // Owner is the announcer's user id, which decides who may change or end the game and which
    // games go when a user leaves.
    struct ServerGame
    {
        uint32_t Owner = 0;
        Bytes Record;
    };

    Platform::GStreamSocket HelloListener, CommunityListener;
    std::vector<std::unique_ptr<ServerClient>> Clients;
    std::map<std::string, std::set<uint32_t>> Channels;
    std::map<uint32_t, ServerGame> Games;
    std::map<std::string, uint32_t> Heard;
    uint32_t NextUserId = 1;
    uint32_t NextGameHandle = 1;
    bool Silence = false, NoCommunity = false, Hang = false;
    // 0 sets no limit on the size of a piece.
    uint32_t Split = 0;
    std::string RefuseTag;
};

// Reads the accounts into the map; false only when the file cannot be opened. Lines with fewer
// than three words are skipped, and for a name listed twice the later line holds.
bool ServerReadUsers(const char* path, std::map<std::string, ServerAccount>& accounts)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string name, flag;
        ServerAccount account;
        if (!(words >> name >> account.Salt >> account.Digest) || name[0] == '#')
            continue;
        // A fourth word other than "banned" has no effect.
        account.Banned = (words >> flag) && flag == "banned";
        accounts[name] = account;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Wider than a port, so that too large a number can be noticed before it is cut down: 70000
    // would otherwise become 4464.
    uint32_t port = 7001, communityPort = 0;
    uint32 address = 0;
    bool control = false;
    LobbyServer server;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option whose value is missing matches no branch and ends in the usage text.
        const bool more = i + 1 < argc;
        if (arg == "--port" && more)
            port = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--community-port" && more)
            communityPort = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--bind" && more)
        {
            if (!Platform::ParseDottedAddress(argv[++i], address))
            {
                std::fprintf(stderr, "lobbyserver: not an IPv4 address: %s\n", argv[i]);
                return 2;
            }
        }
        else if (arg == "--users" && more)
        {
            server.CheckAccounts = true;
            if (!ServerReadUsers(argv[++i], server.Accounts))
            {
                std::fprintf(stderr, "lobbyserver: cannot read the users file %s\n", argv[i]);
                return 2;
            }
        }
        else if (arg == "--timeout" && more)
            server.Timeout = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--control")
            control = true;
        else if (arg == "--user-line" && i + 2 < argc)
        {
            // Only the first line of the input is the password, without its line break.
            std::string password;
            std::getline(std::cin, password);
            std::printf("%s %s %s\n", argv[i + 1], argv[i + 2], ServerDigest(argv[i + 2], password).c_str());
            return 0;
        }
        else
        {
            std::fprintf(stderr, "usage: lobbyserver [--port N] [--community-port N] [--bind ADDRESS] [--users FILE] "
                                 "[--timeout SECONDS] [--control]\n       lobbyserver --user-line NAME SALT\n");
            return 2;
        }
    }
    if (port > 65535 || communityPort > 65535 || !server.Start(address, uint16_t(port), uint16_t(communityPort)))
    {
        std::fprintf(stderr, "lobbyserver: cannot listen on port %u\n", port);
        return 1;
    }
    std::printf("lobbyserver hello %u community %u\n", server.HelloPort(), server.CommunityPort());
    // Needed when stdout is a pipe: the line would otherwise sit in the buffer while the reader
    // waits for the ports.
    std::fflush(stdout);
    // The loop reads commands between turns, and a blocking read would stop the serving of clients
    // until one came.
    if (control)
        fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    // Keeps the start of a command whose line break has not arrived yet.
    std::string pending;
    for (;;)
    {
        bool busy = server.Turn();
        if (control)
        {
            char chunk[512];
            const ssize_t got = read(0, chunk, sizeof chunk);
            // No input yet gives -1 and falls through; 0 means the other end has closed stdin.
            if (got == 0)
                return 0; // the controlling test is gone
            if (got > 0)
            {
                pending.append(chunk, size_t(got));
                size_t end;
                // One read may bring several commands or only part of one, so each full line is
                // taken off in order.
                while ((end = pending.find('\n')) != std::string::npos)
                {
                    const std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    // Whatever clients sent before the command was written
                    // is taken in first, so "count" sees it.
                    server.Turn();
                    std::printf(server.Control(line) ? "ok\n" : "unknown command\n");
                    std::fflush(stdout);
                }
                busy = true;
            }
        }
        // Rests only after a turn in which nothing happened, so waiting pieces and messages are
        // worked off without a pause.
        if (!busy)
            Platform::SleepMs(1);
    }
}
