// Four plain functions over CTcpClientSocket, shared with the firmware updater.
#pragma once

#include <cstdint>

#include "vistell/link/tcp_client_socket.h"

// A connected socket, or null when the connection cannot be made.
CTcpClientSocket* TcpOpen(const char* host, uint16_t port);
// Gathers up to length bytes until they are all there or more than timeoutMs
// passed; the count gathered, or -1 when nothing came because the peer closed
// or the connection broke ("nothing yet" is 0). With onePlainReceive each piece is taken with one
// plain receive of what is queued (the updater's way) instead of Receive.
int TcpReceive(CTcpClientSocket* socket, void* buffer, int length, uint32_t timeoutMs, bool onePlainReceive = false);
// 1 when the send reported more than 0 bytes, else 0.
int TcpSend(CTcpClientSocket* socket, const void* data, int length);
// Closes and deletes the socket (null is fine); returns 1.
int TcpClose(CTcpClientSocket* socket);
