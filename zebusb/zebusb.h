/* libzebusb.so: blocking access to the panel's USB device (vendor 0x6471,
 * product 0x0222) for the firmware updater's helper program. One global
 * session: open, then read and write blocks, then close. */
#ifndef ZEBUSB_ZEBUSB_H_
#define ZEBUSB_ZEBUSB_H_

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#define ZEBUSB_VENDOR_ID 0x6471
#define ZEBUSB_PRODUCT_ID 0x0222

/* Results of ZEBUSB_OpenDevice. */
#define ZEBUSB_STATUS_SUCCESS 0
/* The session is already open; nothing was changed. */
#define ZEBUSB_STATUS_ALREADY_STARTED 0x20000000
/* No panel was attached within the wait of 30 seconds. */
#define ZEBUSB_STATUS_TIMEOUT 0x5A450001
/* A panel was announced but had gone again before the wait ended. */
#define ZEBUSB_STATUS_NO_DEVICE 0x5A450002
/* The machine's USB layer could not be started (no USB support, no access). */
#define ZEBUSB_STATUS_USB_UNAVAILABLE 0x5A450003

/* Time-out of one transfer unless ZEBUSB_SetTimeout asks for less. */
#define ZEBUSB_DEFAULT_TIMEOUT_MS 30000

int ZEBUSB_OpenDevice(void);
void ZEBUSB_CloseDevice(void);
/* Reads at most length bytes from the bulk IN pipe 0x81 into buffer; gives
 * the number of bytes read, 0 on any failure. */
int ZEBUSB_GetData(unsigned char* buffer, int length);
/* Writes length bytes from buffer to the bulk OUT pipe 0x02; gives the number
 * of bytes the device took (length when all went out), 0 on any failure. */
int ZEBUSB_SendData(unsigned char* buffer, int length);

int ZEBUSB_CheckStatus(void);
bool ZEBUSB_GetFileInInd(void);
bool ZEBUSB_ReqPermit(void);
bool ZEBUSB_SendFileInEnd(void);
bool ZEBUSB_SendFileOutEnd(void);
int ZEBUSB_EchoTest(unsigned char* buffer);
int ZEBUSB_GetFileInInfo(unsigned char* buffer);
int ZEBUSB_QueryMaxDataSize(void);
int ZEBUSB_GetDebugMsg(unsigned char* buffer, int length);
int ZEBUSB_GetFileData(unsigned char* buffer, int length);
int ZEBUSB_SendFileData(unsigned char* buffer, int length);
int ZEBUSB_SendFileInfo(unsigned char* buffer, int length);

/* Sets the time-out of every later transfer (reads and writes) in
 * milliseconds, 1 to 30000; 0 or less restores 30000, more is cut to 30000.
 * The setting outlives closing and reopening. Gives the time-out now in force.
 * A caller that gives up waiting sooner than 30 s asks for its own limit here
 * so the library is free again when the caller's next request comes. */
int ZEBUSB_SetTimeout(int milliseconds);

#ifdef __cplusplus
}
#endif

#endif /* ZEBUSB_ZEBUSB_H_ */
