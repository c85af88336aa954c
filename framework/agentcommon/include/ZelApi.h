/* The C interface of the HBA vendor's event library (libzel) as this system
 * uses it: adapters and their WWNs, event registration for the vendor's scope
 * events (one callback per category and subcategory) and for the library's
 * own event classes (RSCN, link attention, temperature, chosen by a mask).
 *
 * The library calls the callbacks on threads of its own. Every number is a
 * host-order uint32_t unless said otherwise. This header is ours: it names the
 * entry points that VQCLibzelAbs looks up with dlsym, and it is shared with the
 * simulated library under tests/fixtures, which is written in C. */
#ifndef VQ_AGENTCOMMON_ZELAPI_H
#define VQ_AGENTCOMMON_ZELAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A world wide name, its 8 bytes in wire order. */
typedef struct HBA_wwn {
  uint8_t wwn[8];
} HBA_wwn;

/* Holder of a scope event's payload: the payload's address at byte 8. */
typedef struct VQ_event_payload {
  uint64_t reserved;
  uint8_t const* data;
} VQ_event_payload;

/* The library's record of a scope event. The low 32 bits of size minus the
 * record's own 40 bytes are the payload's length; payload is null when the
 * event carries none. */
typedef struct VQ_event {
  uint32_t category;
  uint32_t subcategory;
  uint64_t size;
  VQ_event_payload const* payload;
  uint8_t reserved[16];
} VQ_event;

#define VQ_EVENT_HEADER_SIZE 40u

/* The link-attention structure; the port WWN concerned is at byte 152. */
typedef struct ZEL_link_event {
  uint8_t reserved[152];
  HBA_wwn port_wwn;
  uint8_t reserved2[8];
} ZEL_link_event;

/* Event-mask bits of the library's own event classes. */
#define ZEL_EVENT_LINK 1u
#define ZEL_EVENT_RSCN 2u
#define ZEL_EVENT_TEMPERATURE 32u

/* Scope-API callback: board, the port WWN, category, subcategory, the context
 * given at registration, the event record. */
typedef void (*VQ_scope_callback)(uint32_t board, HBA_wwn wwn, uint32_t category, uint32_t subcategory,
                                  void* context, VQ_event const* event);
/* Callbacks of the mask events; the registration passes one of them as a
 * ZEL_callback and the library calls it with the signature of its mask. */
typedef void (*ZEL_rscn_callback)(uint32_t board, void const* payload, uint32_t length);
typedef void (*ZEL_link_callback)(uint32_t board, ZEL_link_event const* link);
typedef void (*ZEL_temp_callback)(uint32_t board, uint32_t value1, uint32_t value2);
typedef void (*ZEL_callback)(void);

/* Entry points, by the names looked up with dlsym. Results: 0 success unless
 * said otherwise. */
typedef uint32_t (*zel_init_fn)(void);
typedef void (*zel_close_fn)(void);
typedef uint32_t (*zel_adapter_count_fn)(void);
/* Non-zero when the driver offers the scope-event interface. */
typedef uint32_t (*zel_vqapi_supported_fn)(void);
typedef uint32_t (*zel_adapter_info_fn)(uint32_t board, HBA_wwn* node, HBA_wwn* port);
/* Status 0 success; 5, 6 and 7 also register (the handle is set). */
typedef uint32_t (*zel_vqapi_register_fn)(uint32_t board, HBA_wwn port, uint32_t category, uint32_t subcategory,
                                          void* context, uint32_t* handle, VQ_scope_callback callback);
typedef uint32_t (*zel_vqapi_unregister_fn)(uint32_t board, HBA_wwn port, uint32_t handle);
/* The handle, or 0 when the registration failed. */
typedef uint32_t (*zel_register_event_fn)(uint32_t board, uint32_t mask, void* context, uint32_t size,
                                          ZEL_callback callback);
typedef uint32_t (*zel_unregister_event_fn)(uint32_t board, uint32_t handle);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(HBA_wwn) == 8, "HBA_wwn is 8 bytes");
static_assert(offsetof(VQ_event_payload, data) == 8, "payload address at byte 8");
static_assert(offsetof(VQ_event, size) == 8, "record size at byte 8");
static_assert(offsetof(VQ_event, payload) == 16, "payload holder at byte 16");
static_assert(sizeof(VQ_event) == VQ_EVENT_HEADER_SIZE, "event record header is 40 bytes");
static_assert(offsetof(ZEL_link_event, port_wwn) == 152, "link WWN at byte 152");
static_assert(sizeof(ZEL_link_event) == 168, "link structure is 168 bytes");
#else
_Static_assert(sizeof(HBA_wwn) == 8, "HBA_wwn is 8 bytes");
_Static_assert(offsetof(VQ_event_payload, data) == 8, "payload address at byte 8");
_Static_assert(offsetof(VQ_event, size) == 8, "record size at byte 8");
_Static_assert(offsetof(VQ_event, payload) == 16, "payload holder at byte 16");
_Static_assert(sizeof(VQ_event) == VQ_EVENT_HEADER_SIZE, "event record header is 40 bytes");
_Static_assert(offsetof(ZEL_link_event, port_wwn) == 152, "link WWN at byte 152");
_Static_assert(sizeof(ZEL_link_event) == 168, "link structure is 168 bytes");
#endif

#endif
