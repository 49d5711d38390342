#!/bin/sh
# A host and a client, two processes on 127.0.0.1, reach the game start.
# check-netgame.sh NETGAME
set -u
netgame=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A port of its own per run, so parallel runs do not meet.
port=$((20000 + $$ % 30000))
"$netgame" host "$port" > "$work/host.out" 2> "$work/host.err" &
host=$!
"$netgame" client "$port" 127.0.0.1 > "$work/client.out" 2> "$work/client.err"
client_status=$?
wait "$host"
host_status=$?
if [ "$host_status" -ne 0 ] || [ "$client_status" -ne 0 ]; then
    echo "host exited $host_status, client exited $client_status"
    cat "$work/host.err" "$work/client.err"
    exit 1
fi
grep -qx "game start" "$work/host.out" || { echo "the host did not start the game"; exit 1; }
grep -qx "game start" "$work/client.out" || { echo "the client did not see the game start"; exit 1; }
echo "both machines reached the game start"
