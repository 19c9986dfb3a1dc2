#pragma once

/* The filter interface between an image host and the filter module: the plug-in interface of
 * image editors in its 64-bit Windows form. Every record below has that form's layout, field by
 * field, so that an editor on 64-bit Windows can load the module; the same declarations serve
 * the host program and the module on Linux. Only fixed-width types are used (Windows' `long` is
 * 32 bits, Linux's 64), and the static assertions at the end hold the offset of every field and
 * the size of every record to the Windows numbers on both platforms.
 *
 * The host owns the image. The module fills in a request (rectangles, planes, rates) in the
 * FilterRecord, calls advanceState, and then finds the pixels in inData/outData/maskData. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t OSErr;
typedef uint8_t Boolean;
typedef int32_t Fixed; /* 16.16 fixed point */
typedef uint32_t FourCC; /* four characters, first character in the highest byte */
typedef unsigned char Str255[256]; /* length-prefixed text: one length byte, then the characters */

#define VX_FOURCC(a, b, c, d) \
  ((FourCC)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

/* Selectors: the step of a run that a call to PluginMain asks for. */
enum {
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5
};

/* Result codes. Positive codes tell the host that the filter has already told the user. */
enum {
  noErr = 0,
  paramErr = -50,
  memFullErr = -108,
  userCanceledErr = -128,
  filterBadParameters = -30100,
  filterBadMode = -30101,
  errPlugInHostInsufficient = -30900,
  errReportString = -30904
};

/* Image modes. */
enum {
  plugInModeBitmap = 0,
  plugInModeGrayScale = 1,
  plugInModeIndexedColor = 2,
  plugInModeRGBColor = 3,
  plugInModeCMYKColor = 4,
  plugInModeHSLColor = 5,
  plugInModeHSBColor = 6,
  plugInModeMultichannel = 7,
  plugInModeDuotone = 8,
  plugInModeLabColor = 9,
  plugInModeGray16 = 10,
  plugInModeRGB48 = 11,
  plugInModeLab48 = 12,
  plugInModeCMYK64 = 13,
  plugInModeDeepMultichannel = 14,
  plugInModeDuotone16 = 15,
  plugInModeRGB96 = 16,
  plugInModeGray32 = 17
};

/* Filter cases: how the layer's transparency and the selection stand. */
enum {
  filterCaseUnsupported = -1,
  filterCaseFlatImageNoSelection = 1,
  filterCaseFlatImageWithSelection = 2,
  filterCaseFloatingSelection = 3,
  filterCaseEditableTransparencyNoSelection = 4,
  filterCaseEditableTransparencyWithSelection = 5,
  filterCaseProtectedTransparencyNoSelection = 6,
  filterCaseProtectedTransparencyWithSelection = 7
};

/* Padding value asking the host to replicate the image's edge pixels. */
enum { plugInWantsEdgeReplication = -1 };

typedef struct Rect16 {
  int16_t top, left, bottom, right;
} Rect16;

typedef struct Point16 {
  int16_t v, h;
} Point16;

typedef struct VRect {
  int32_t top, left, bottom, right;
} VRect;

typedef struct VPoint {
  int32_t v, h;
} VPoint;

/* A colour of 16-bit channels, and one of 8-bit channels in the document's mode. */
typedef struct RGBColor16 {
  uint16_t red, green, blue;
} RGBColor16;
typedef uint8_t FilterColor[4];

/* The monitor the host shows the image on (gamma 0: unknown). */
typedef struct PlugInMonitor {
  Fixed gamma;
  Fixed redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
  Fixed ambient;
} PlugInMonitor;

/* Host-kept memory: handles the host keeps between calls, and buffers for the run. The host
 * defines what a handle and a buffer hold; the module reaches their bytes only by locking. */
typedef struct HostHandleRecord* Handle;
typedef struct HostBufferRecord* BufferID;

enum { kCurrentHandleProcsVersion = 1, kCurrentHandleProcsCount = 8 };
typedef struct HandleProcs {
  int16_t handleProcsVersion;
  int16_t numHandleProcs;
  Handle (*newProc)(int32_t size);
  void (*disposeProc)(Handle h);
  int32_t (*getSizeProc)(Handle h);
  OSErr (*setSizeProc)(Handle h, int32_t newSize);
  void* (*lockProc)(Handle h, Boolean moveHigh);
  void (*unlockProc)(Handle h);
  void (*recoverSpaceProc)(int32_t size);
  void (*disposeRegularHandleProc)(Handle h);
} HandleProcs;

enum { kCurrentBufferProcsVersion = 2, kCurrentBufferProcsCount = 5 };
typedef struct BufferProcs {
  int16_t bufferProcsVersion;
  int16_t numBufferProcs;
  OSErr (*allocateProc)(int32_t size, BufferID* bufferID);
  void* (*lockProc)(BufferID bufferID, Boolean moveHigh);
  void (*unlockProc)(BufferID bufferID);
  void (*freeProc)(BufferID bufferID);
  int32_t (*spaceProc)(void);
} BufferProcs;

/* Pixels handed to displayPixels: planar or interleaved 8-bit samples. Version 1 adds the
 * masks, version 2 the overlays and the colour management options; the module hands version 1
 * with no masks. */
typedef struct PSPixelMask {
  struct PSPixelMask* next;
  void* maskData;
  int32_t rowBytes;
  int32_t colBytes;
  int32_t maskDescription;
} PSPixelMask;

typedef struct PSPixelMap {
  int32_t version;
  VRect bounds;       /* the pixels' rectangle; baseAddr points at (bounds.top, bounds.left) */
  int32_t imageMode;  /* plugInModeGrayScale or plugInModeRGBColor */
  int32_t rowBytes;
  int32_t colBytes;   /* bytes from one pixel to the next in a row */
  int32_t planeBytes; /* bytes from one plane to the next */
  void* baseAddr;
  PSPixelMask* mat;
  PSPixelMask* masks;
  int32_t maskPhaseRow;
  int32_t maskPhaseCol;
  void* pixelOverlays;
  uint32_t colorManagementOptions;
} PSPixelMap;

/* What displayPixels' platformContext is. On Linux: a pointer to this DisplaySurface, the
 * dialog's picture, pixels 0xAARRGGBB words in rows of rowPixels; the host draws only inside clip
 * (client pixels, bottom and right exclusive) and writes opaque pixels. On Windows: a device
 * context (HDC) in the dialog's client pixels, as editors expect; the host draws into it with GDI,
 * inside the DC's clip region. */
typedef struct DisplaySurface {
  uint32_t* pixels;
  int32_t width, height;
  int32_t rowPixels;
  VRect clip;
} DisplaySurface;

/* The host's colour services; the module uses its colour chooser. */
enum {
  plugIncolorServicesChooseColor = 0,
  plugIncolorServicesConvertColor = 1,
  plugIncolorServicesSamplePoint = 2,
  plugIncolorServicesGetSpecialColor = 3
};
enum { plugIncolorServicesRGBSpace = 0, plugIncolorServicesChosenSpace = -1 };
typedef struct ColorServicesInfo {
  int32_t infoSize;
  int16_t selector;        /* plugIncolorServicesChooseColor */
  int16_t sourceSpace;     /* plugIncolorServicesRGBSpace */
  int16_t resultSpace;
  Boolean resultGamutInfoValid;
  Boolean resultInGamut;
  void* reservedSourceSpaceInfo; /* null */
  void* reservedResultSpaceInfo; /* null */
  int16_t colorComponents[4]; /* in: the starting colour, out: the chosen colour (RGB: 0..255) */
  void* reserved;             /* null */
  union {
    Str255* pickerPrompt;     /* choose colour: the prompt */
    Point16* globalSamplePoint;
    int32_t specialColorID;
  } selectorParameter;
} ColorServicesInfo;

/* Scripting descriptors: typed values under four-character keys. */
typedef Handle PIDescriptorHandle; /* a host handle: disposed with the handle suite */
typedef struct HostReadDescriptorRecord* PIReadDescriptor;
typedef struct HostWriteDescriptorRecord* PIWriteDescriptor;
typedef struct PIDescSimpleReference PIDescSimpleReference; /* the host's; the module uses none */
typedef FourCC DescriptorKeyID;
typedef FourCC DescType;
typedef FourCC DescEnum;
typedef FourCC DescUnitID;

enum { typeInteger = VX_FOURCC('l', 'o', 'n', 'g'), typeEnumerated = VX_FOURCC('e', 'n', 'u', 'm') };

/* What the host asks of the dialog when it plays a descriptor. */
enum { plugInDialogDontDisplay = 0, plugInDialogDisplay = 1, plugInDialogSilent = 2 };
/* What the filter tells the host about recording. */
enum { plugInDialogOptional = 0, plugInDialogRequired = 1, plugInDialogNone = 2 };

enum { kCurrentDescriptorParametersVersion = 0 };
enum { kCurrentReadDescriptorProcsVersion = 0, kCurrentReadDescriptorProcsCount = 18 };
enum { kCurrentWriteDescriptorProcsVersion = 0, kCurrentWriteDescriptorProcsCount = 16 };

typedef struct ReadDescriptorProcs {
  int16_t readDescriptorProcsVersion;
  int16_t numReadDescriptorProcs;
  PIReadDescriptor (*openReadDescriptorProc)(PIDescriptorHandle descriptor,
                                             const DescriptorKeyID* keyArray);
  OSErr (*closeReadDescriptorProc)(PIReadDescriptor reader);
  Boolean (*getKeyProc)(PIReadDescriptor reader, DescriptorKeyID* key, DescType* type,
                        int32_t* flags);
  OSErr (*getIntegerProc)(PIReadDescriptor reader, int32_t* value);
  OSErr (*getFloatProc)(PIReadDescriptor reader, double* value);
  OSErr (*getUnitFloatProc)(PIReadDescriptor reader, DescUnitID* unit, double* value);
  OSErr (*getBooleanProc)(PIReadDescriptor reader, Boolean* value);
  OSErr (*getTextProc)(PIReadDescriptor reader, Handle* text);
  OSErr (*getAliasProc)(PIReadDescriptor reader, Handle* alias);
  OSErr (*getEnumeratedProc)(PIReadDescriptor reader, DescEnum* value);
  OSErr (*getClassProc)(PIReadDescriptor reader, DescType* value);
  OSErr (*getSimpleReferenceProc)(PIReadDescriptor reader, PIDescSimpleReference* value);
  OSErr (*getObjectProc)(PIReadDescriptor reader, DescType* type, PIDescriptorHandle* value);
  OSErr (*getCountProc)(PIReadDescriptor reader, uint32_t* value);
  OSErr (*getStringProc)(PIReadDescriptor reader, Str255* value);
  OSErr (*getPinnedIntegerProc)(PIReadDescriptor reader, int32_t min, int32_t max,
                                int32_t* value);
  OSErr (*getPinnedFloatProc)(PIReadDescriptor reader, const double* min, const double* max,
                              double* value);
  OSErr (*getPinnedUnitFloatProc)(PIReadDescriptor reader, const double* min,
                                  const double* max, DescUnitID* unit, double* value);
} ReadDescriptorProcs;

typedef struct WriteDescriptorProcs {
  int16_t writeDescriptorProcsVersion;
  int16_t numWriteDescriptorProcs;
  PIWriteDescriptor (*openWriteDescriptorProc)(void);
  OSErr (*closeWriteDescriptorProc)(PIWriteDescriptor writer, PIDescriptorHandle* descriptor);
  OSErr (*putIntegerProc)(PIWriteDescriptor writer, DescriptorKeyID key, int32_t value);
  OSErr (*putFloatProc)(PIWriteDescriptor writer, DescriptorKeyID key, const double* value);
  OSErr (*putUnitFloatProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescUnitID unit,
                            const double* value);
  OSErr (*putBooleanProc)(PIWriteDescriptor writer, DescriptorKeyID key, Boolean value);
  OSErr (*putTextProc)(PIWriteDescriptor writer, DescriptorKeyID key, Handle text);
  OSErr (*putAliasProc)(PIWriteDescriptor writer, DescriptorKeyID key, Handle alias);
  OSErr (*putEnumeratedProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType type,
                             DescEnum value);
  OSErr (*putClassProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType value);
  OSErr (*putSimpleReferenceProc)(PIWriteDescriptor writer, DescriptorKeyID key,
                                  const PIDescSimpleReference* value);
  OSErr (*putObjectProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType type,
                         PIDescriptorHandle value);
  OSErr (*putCountProc)(PIWriteDescriptor writer, DescriptorKeyID key, uint32_t count);
  OSErr (*putStringProc)(PIWriteDescriptor writer, DescriptorKeyID key, const unsigned char* text);
  OSErr (*putScopedClassProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType value);
  OSErr (*putScopedObjectProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType type,
                               PIDescriptorHandle value);
} WriteDescriptorProcs;

typedef struct PIDescriptorParameters {
  int16_t descriptorParametersVersion; /* kCurrentDescriptorParametersVersion */
  int16_t playInfo;                    /* plugInDialogDisplay and friends */
  int16_t recordInfo;                  /* plugInDialogOptional and friends */
  PIDescriptorHandle descriptor;       /* the descriptor to play, or the one recorded */
  WriteDescriptorProcs* writeDescriptorProcs;
  ReadDescriptorProcs* readDescriptorProcs;
} PIDescriptorParameters;

/* 32-bit coordinates for images larger than 16-bit rectangles can hold. */
typedef struct BigDocumentStruct {
  int32_t PluginUsing32BitCoordinates; /* set by the filter when it uses these fields */
  VPoint imageSize32;
  VRect filterRect32;
  VRect inRect32;
  VRect outRect32;
  VRect maskRect32;
  VPoint floatCoord32;
  VPoint wholeSize32;
} BigDocumentStruct;

typedef Boolean (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);
typedef OSErr (*AdvanceStateProc)(void);
typedef OSErr (*DisplayPixelsProc)(const PSPixelMap* source, const VRect* srcRect,
                                   int32_t dstRow, int32_t dstCol, void* platformContext);
typedef OSErr (*ColorServicesProc)(ColorServicesInfo* info);
typedef void (*HostProc)(int16_t selector, intptr_t* data);
typedef void (*ProcessEventProc)(void* event);
typedef OSErr (*GetPropertyProc)(FourCC signature, FourCC key, int32_t index, intptr_t* simpleProperty,
                                 Handle* complexProperty);

/* What platformData points to: the host's window, the parent of the filter's dialogs. On
 * Windows hwnd is the editor's window handle. On Linux, where the only hosts are our own, it
 * holds the address of the host's HostWindow (below); HostWindowOf reads it. */
typedef struct PlatformData {
  intptr_t hwnd;
} PlatformData;

/* Our hosts' window: where the module's dialogs show. Desktop: a window on the display.
 * Headless: no display; the dialogs play a script of user actions, and a script error
 * ("FILE:LINE: reason") is written into error, after which the host fails the run. */
enum { hostWindowNone = 0, hostWindowDesktop = 1, hostWindowHeadless = 2 };
typedef struct HostWindow {
  int32_t kind;             /* hostWindow... */
  const char* script;       /* headless: the script's text */
  const char* scriptName;   /* headless: the script's file name, for messages */
  char* error;              /* headless: receives the first script error, "" while none */
  int32_t errorCapacity;
  /* Set by the module while its headless dialogs run, so that the host's own colour picker
   * (colorServices) takes its answer from the same script: 1 when a colour was chosen (rgb
   * filled in), 0 when cancelled or when the script has no answer (an error). */
  Boolean (*headlessColour)(struct HostWindow* window, uint8_t rgb[3]);
  void* session;            /* the module's, for headlessColour */
} HostWindow;

/* The filter record: the host's description of the image and the run, and the filter's
 * request. Packed to four bytes as on Windows, so that a pointer may follow a 32-bit field
 * without a gap; the records it points to keep their natural alignment. */
#pragma pack(push, 4)
typedef struct FilterRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  Handle parameters; /* the filter's parameters handle, kept by the host between runs */

  Point16 imageSize;
  int16_t planes;
  Rect16 filterRect;
  RGBColor16 background;
  RGBColor16 foreground;

  int32_t maxSpace;    /* memory the host offers the filter; the filter may lower it */
  int32_t bufferSpace; /* memory the filter will allocate itself */

  Rect16 inRect;
  int16_t inLoPlane, inHiPlane;
  Rect16 outRect;
  int16_t outLoPlane, outHiPlane;
  void* inData;
  int32_t inRowBytes;
  void* outData;
  int32_t outRowBytes;

  Boolean isFloating;
  Boolean haveMask;
  Boolean autoMask;
  Rect16 maskRect;
  void* maskData;
  int32_t maskRowBytes;

  FilterColor backColor;
  FilterColor foreColor;
  FourCC hostSig;
  HostProc hostProc;

  int16_t imageMode;
  Fixed imageHRes, imageVRes; /* pixels per inch, 16.16 */
  Point16 floatCoord; /* image position of the filtered area's top-left */
  Point16 wholeSize;
  PlugInMonitor monitor;

  void* platformData; /* a PlatformData: the host's window for dialogs, or null */
  BufferProcs* bufferProcs;
  void* resourceProcs;
  ProcessEventProc processEvent;
  DisplayPixelsProc displayPixels;
  HandleProcs* handleProcs;

  Boolean supportsDummyChannels;
  Boolean supportsAlternateLayouts;
  int16_t wantLayout;
  int16_t filterCase;
  int16_t dummyPlaneValue;
  void* premiereHook;
  AdvanceStateProc advanceState;

  Boolean supportsAbsolute;
  Boolean wantsAbsolute;
  GetPropertyProc getPropertyObsolete;
  Boolean cannotUndo;
  Boolean supportsPadding;
  int16_t inputPadding, outputPadding, maskPadding;
  Boolean samplingSupport; /* non-zero: the host delivers at rates other than 1 */
  uint8_t reservedByte;
  Fixed inputRate; /* sampling rate, 16.16: 2.0 delivers every second pixel */
  Fixed maskRate;
  ColorServicesProc colorServices;

  int16_t inLayerPlanes; /* colour planes before the transparency plane */
  int16_t inTransparencyMask;
  int16_t inLayerMasks;
  int16_t inInvertedLayerMasks;
  int16_t inNonLayerPlanes;
  int16_t outLayerPlanes;
  int16_t outTransparencyMask;
  int16_t outLayerMasks;
  int16_t outInvertedLayerMasks;
  int16_t outNonLayerPlanes;
  int16_t absLayerPlanes;
  int16_t absTransparencyMask;
  int16_t absLayerMasks;
  int16_t absInvertedLayerMasks;
  int16_t absNonLayerPlanes;

  int16_t inPreDummyPlanes, inPostDummyPlanes;
  int16_t outPreDummyPlanes, outPostDummyPlanes;
  int32_t inColumnBytes, inPlaneBytes;
  int32_t outColumnBytes, outPlaneBytes;

  void* imageServicesProcs;
  void* propertyProcs;
  int16_t inTileHeight, inTileWidth;
  Point16 inTileOrigin;
  int16_t absTileHeight, absTileWidth;
  Point16 absTileOrigin;
  int16_t outTileHeight, outTileWidth;
  Point16 outTileOrigin;
  int16_t maskTileHeight, maskTileWidth;
  Point16 maskTileOrigin;

  PIDescriptorParameters* descriptorParameters;
  Str255* errorString;
  void* channelPortProcs;
  void* documentInfo;

  void* sSPBasic;
  void* plugInRef;
  int32_t depth; /* bits per channel: 8, 16 or 32 */

  /* The document's colour profile as an ICC profile in a host handle, valid for the whole
     run, or null (and size 0) when the document has none. */
  Handle iCCprofileData;
  int32_t iCCprofileSize;
  int32_t canUseICCProfiles;

  int32_t hasImageScrap;
  BigDocumentStruct* bigDocumentData;
  void* input3DScene;
  void* output3DScene;
  Boolean createNewLayer;
  Handle iCCWorkingProfileData;
  int32_t iCCWorkingProfileSize;
  int64_t bufferSpace64;
  int64_t maxSpace64;
  Boolean allowOverrangeColors;
  uint8_t reserved[45];
} FilterRecord;
#pragma pack(pop)

typedef struct AboutRecord {
  void* platformData; /* a PlatformData, or null */
  void* sSPBasic;
  void* plugInRef;
  uint8_t reserved[244];
} AboutRecord;

/* The entry point every filter module exports. */
typedef void (*PluginMainProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);
#define kPluginMainName "PluginMain"

/* ---- Resources the host reads before it runs the filter ---------------------------------- */

/* On Windows the module carries these as resources: the plug-in property list (type "PiPL")
 * and the scripting terminology (type "AETE"), both with id 16000. On Linux, where a shared
 * library has no resources, the module hands the same content over as records through its
 * PluginResources export (below). */
enum { kPropertyListResourceId = 16000, kTerminologyResourceId = 16000 };

/* How the host prepares the data of one filter case (FilterCaseInfo). */
typedef struct FilterCaseInfo {
  int8_t inputHandling;  /* filterDataHandling... */
  int8_t outputHandling;
  int8_t flags;          /* filterCaseFlag... */
} FilterCaseInfo;
enum {
  filterDataHandlingCantFilter = 0,
  filterDataHandlingStraightData = 1,
  filterDataHandlingBlackMat = 2,
  filterDataHandlingGrayMat = 3,
  filterDataHandlingWhiteMat = 4,
  filterDataHandlingDefringe = 5,
  filterDataHandlingBlackZap = 6,
  filterDataHandlingGrayZap = 7,
  filterDataHandlingWhiteZap = 8,
  filterDataHandlingFillMask = 9,
  filterDataHandlingBackgroundZap = 10,
  filterDataHandlingForegroundZap = 11
};
enum {
  filterCaseFlagDontCopySource = 1 << 0,
  filterCaseFlagWorksWithBlankData = 1 << 1,
  filterCaseFlagFiltersLayerMask = 1 << 2,
  filterCaseFlagWritesOutsideSelection = 1 << 3
};

/* The supported-modes flag word of the property list: image mode m is bit 15 - m, so that
 * bitmap is the highest bit of the word's first byte. */
#define VX_MODE_FLAG(mode) ((uint16_t)(0x8000u >> (mode)))
enum {
  supportsGrayScale = VX_MODE_FLAG(plugInModeGrayScale),
  supportsRGBColor = VX_MODE_FLAG(plugInModeRGBColor)
};

typedef struct PropertyList {
  FourCC kind;            /* '8BFM' for a filter */
  const char* name;       /* shown in the host's menu */
  const char* category;
  int16_t interfaceMajor, interfaceMinor;
  const char* entryPoint; /* the exported function's name */
  int32_t terminologyVersion;
  FourCC terminologyClass, terminologyEvent;
  int16_t terminologyResourceId;
  const char* terminologyScope;
  uint32_t supportedModes; /* supports... flags */
  const char* enableExpressions[2];
  FilterCaseInfo filterCases[7]; /* indexed by filterCase - 1 */
} PropertyList;

/* The scripting terminology: the filter's event, its parameters and enumerations. */
typedef struct TerminologyParameter {
  const char* name;
  FourCC key;
  FourCC type;
  const char* description;
  uint16_t flags;
} TerminologyParameter;

typedef struct TerminologyEnumEntry {
  const char* name;
  FourCC code;
  const char* description;
} TerminologyEnumEntry;

typedef struct TerminologyEnumeration {
  FourCC type;
  int32_t count;
  const TerminologyEnumEntry* entries;
} TerminologyEnumeration;

typedef struct Terminology {
  int16_t leadingWord, version, language, script;
  const char* suiteName;
  const char* suiteDescription;
  FourCC suiteId;
  int16_t suiteLevel, suiteVersion;
  const char* eventName;
  const char* eventDescription;
  FourCC eventClass, eventId;
  FourCC replyType;
  uint16_t replyFlags;
  FourCC directParameterType;
  uint16_t directParameterFlags;
  int32_t parameterCount;
  const TerminologyParameter* parameters;
  int32_t enumerationCount;
  const TerminologyEnumeration* enumerations;
} Terminology;

typedef struct PluginResourceList {
  const PropertyList* properties;
  const Terminology* terminology;
  /* Every glue mode by its menu name and code (GL01..), also those the terminology does not
   * name; null when the module publishes none. */
  const TerminologyEnumeration* glueCatalogue;
} PluginResourceList;

/* The module exports this function beside PluginMain. */
typedef const PluginResourceList* (*PluginResourcesProc)(void);
#define kPluginResourcesName "PluginResources"

/* Batch work: the dialog's exports for a host without a person at the dialog. The host names
 * one job before a run (PluginBatch); the filter does it in the next Start, once the run's
 * parameters are known and before the final render, and forgets it. PluginBatchResult then
 * tells how it went. A module without these exports offers no batch work. */
enum {
  batchJobNone = 0,
  batchJobExportPsd = 1,      /* path: the PSD document of the run's settings */
  batchJobPresetsPage = 2,    /* folder: the presets' folder; path: the page */
  batchJobMemoryDotsPage = 3  /* path: the page of the memory dots kept in the state folder */
};
enum { batchResultDone = 0, batchResultNotRun = 1, batchResultFailed = 2, batchResultTooLarge = 3 };
typedef void (*PluginBatchProc)(int32_t job, const char* path, const char* folder);
typedef int32_t (*PluginBatchResultProc)(void);
#define kPluginBatchName "PluginBatch"
#define kPluginBatchResultName "PluginBatchResult"

/* Our hosts' window from a record's platformData (see PlatformData); null when there is none.
 * On Windows the window is the editor's own, which our HostWindow does not describe. */
static inline HostWindow* HostWindowOf(const void* platformData) {
#if defined(_WIN32)
  (void)platformData;
  return NULL;
#else
  const PlatformData* platform = (const PlatformData*)platformData;
  return platform != NULL ? (HostWindow*)platform->hwnd : NULL;
#endif
}

/* ---- The 64-bit Windows layout, held on every platform ------------------------------------ */

#ifdef __cplusplus
#define VX_LAYOUT_ASSERT(condition, text) static_assert(condition, text)
#else
#define VX_LAYOUT_ASSERT(condition, text) _Static_assert(condition, text)
#endif
#define VX_AT(type, field, offset) \
  VX_LAYOUT_ASSERT(offsetof(type, field) == (offset), #type "." #field " is not at " #offset)
#define VX_SIZE(type, size) VX_LAYOUT_ASSERT(sizeof(type) == (size), #type " is not " #size " bytes")

VX_LAYOUT_ASSERT(sizeof(void*) == 8, "the interface is the 64-bit one");

VX_SIZE(Rect16, 8);
VX_SIZE(Point16, 4);
VX_SIZE(VRect, 16);
VX_SIZE(VPoint, 8);
VX_SIZE(RGBColor16, 6);
VX_SIZE(PlugInMonitor, 40);

VX_AT(HandleProcs, handleProcsVersion, 0);
VX_AT(HandleProcs, numHandleProcs, 2);
VX_AT(HandleProcs, newProc, 8);
VX_AT(HandleProcs, disposeProc, 16);
VX_AT(HandleProcs, getSizeProc, 24);
VX_AT(HandleProcs, setSizeProc, 32);
VX_AT(HandleProcs, lockProc, 40);
VX_AT(HandleProcs, unlockProc, 48);
VX_AT(HandleProcs, recoverSpaceProc, 56);
VX_AT(HandleProcs, disposeRegularHandleProc, 64);
VX_SIZE(HandleProcs, 72);

VX_AT(BufferProcs, bufferProcsVersion, 0);
VX_AT(BufferProcs, numBufferProcs, 2);
VX_AT(BufferProcs, allocateProc, 8);
VX_AT(BufferProcs, lockProc, 16);
VX_AT(BufferProcs, unlockProc, 24);
VX_AT(BufferProcs, freeProc, 32);
VX_AT(BufferProcs, spaceProc, 40);
VX_SIZE(BufferProcs, 48);

VX_AT(PSPixelMask, next, 0);
VX_AT(PSPixelMask, maskData, 8);
VX_AT(PSPixelMask, rowBytes, 16);
VX_AT(PSPixelMask, colBytes, 20);
VX_AT(PSPixelMask, maskDescription, 24);
VX_SIZE(PSPixelMask, 32);

VX_AT(PSPixelMap, version, 0);
VX_AT(PSPixelMap, bounds, 4);
VX_AT(PSPixelMap, imageMode, 20);
VX_AT(PSPixelMap, rowBytes, 24);
VX_AT(PSPixelMap, colBytes, 28);
VX_AT(PSPixelMap, planeBytes, 32);
VX_AT(PSPixelMap, baseAddr, 40);
VX_AT(PSPixelMap, mat, 48);
VX_AT(PSPixelMap, masks, 56);
VX_AT(PSPixelMap, maskPhaseRow, 64);
VX_AT(PSPixelMap, maskPhaseCol, 68);
VX_AT(PSPixelMap, pixelOverlays, 72);
VX_AT(PSPixelMap, colorManagementOptions, 80);
VX_SIZE(PSPixelMap, 88);

VX_AT(ColorServicesInfo, infoSize, 0);
VX_AT(ColorServicesInfo, selector, 4);
VX_AT(ColorServicesInfo, sourceSpace, 6);
VX_AT(ColorServicesInfo, resultSpace, 8);
VX_AT(ColorServicesInfo, resultGamutInfoValid, 10);
VX_AT(ColorServicesInfo, resultInGamut, 11);
VX_AT(ColorServicesInfo, reservedSourceSpaceInfo, 16);
VX_AT(ColorServicesInfo, reservedResultSpaceInfo, 24);
VX_AT(ColorServicesInfo, colorComponents, 32);
VX_AT(ColorServicesInfo, reserved, 40);
VX_AT(ColorServicesInfo, selectorParameter, 48);
VX_SIZE(ColorServicesInfo, 56);

VX_AT(ReadDescriptorProcs, readDescriptorProcsVersion, 0);
VX_AT(ReadDescriptorProcs, numReadDescriptorProcs, 2);
VX_AT(ReadDescriptorProcs, openReadDescriptorProc, 8);
VX_AT(ReadDescriptorProcs, closeReadDescriptorProc, 16);
VX_AT(ReadDescriptorProcs, getKeyProc, 24);
VX_AT(ReadDescriptorProcs, getIntegerProc, 32);
VX_AT(ReadDescriptorProcs, getFloatProc, 40);
VX_AT(ReadDescriptorProcs, getUnitFloatProc, 48);
VX_AT(ReadDescriptorProcs, getBooleanProc, 56);
VX_AT(ReadDescriptorProcs, getTextProc, 64);
VX_AT(ReadDescriptorProcs, getAliasProc, 72);
VX_AT(ReadDescriptorProcs, getEnumeratedProc, 80);
VX_AT(ReadDescriptorProcs, getClassProc, 88);
VX_AT(ReadDescriptorProcs, getSimpleReferenceProc, 96);
VX_AT(ReadDescriptorProcs, getObjectProc, 104);
VX_AT(ReadDescriptorProcs, getCountProc, 112);
VX_AT(ReadDescriptorProcs, getStringProc, 120);
VX_AT(ReadDescriptorProcs, getPinnedIntegerProc, 128);
VX_AT(ReadDescriptorProcs, getPinnedFloatProc, 136);
VX_AT(ReadDescriptorProcs, getPinnedUnitFloatProc, 144);
VX_SIZE(ReadDescriptorProcs, 152);

VX_AT(WriteDescriptorProcs, writeDescriptorProcsVersion, 0);
VX_AT(WriteDescriptorProcs, numWriteDescriptorProcs, 2);
VX_AT(WriteDescriptorProcs, openWriteDescriptorProc, 8);
VX_AT(WriteDescriptorProcs, closeWriteDescriptorProc, 16);
VX_AT(WriteDescriptorProcs, putIntegerProc, 24);
VX_AT(WriteDescriptorProcs, putFloatProc, 32);
VX_AT(WriteDescriptorProcs, putUnitFloatProc, 40);
VX_AT(WriteDescriptorProcs, putBooleanProc, 48);
VX_AT(WriteDescriptorProcs, putTextProc, 56);
VX_AT(WriteDescriptorProcs, putAliasProc, 64);
VX_AT(WriteDescriptorProcs, putEnumeratedProc, 72);
VX_AT(WriteDescriptorProcs, putClassProc, 80);
VX_AT(WriteDescriptorProcs, putSimpleReferenceProc, 88);
VX_AT(WriteDescriptorProcs, putObjectProc, 96);
VX_AT(WriteDescriptorProcs, putCountProc, 104);
VX_AT(WriteDescriptorProcs, putStringProc, 112);
VX_AT(WriteDescriptorProcs, putScopedClassProc, 120);
VX_AT(WriteDescriptorProcs, putScopedObjectProc, 128);
VX_SIZE(WriteDescriptorProcs, 136);

VX_AT(PIDescriptorParameters, descriptorParametersVersion, 0);
VX_AT(PIDescriptorParameters, playInfo, 2);
VX_AT(PIDescriptorParameters, recordInfo, 4);
VX_AT(PIDescriptorParameters, descriptor, 8);
VX_AT(PIDescriptorParameters, writeDescriptorProcs, 16);
VX_AT(PIDescriptorParameters, readDescriptorProcs, 24);
VX_SIZE(PIDescriptorParameters, 32);

VX_AT(BigDocumentStruct, PluginUsing32BitCoordinates, 0);
VX_AT(BigDocumentStruct, imageSize32, 4);
VX_AT(BigDocumentStruct, filterRect32, 12);
VX_AT(BigDocumentStruct, inRect32, 28);
VX_AT(BigDocumentStruct, outRect32, 44);
VX_AT(BigDocumentStruct, maskRect32, 60);
VX_AT(BigDocumentStruct, floatCoord32, 76);
VX_AT(BigDocumentStruct, wholeSize32, 84);
VX_SIZE(BigDocumentStruct, 92);

VX_AT(PlatformData, hwnd, 0);
VX_SIZE(PlatformData, 8);

VX_AT(AboutRecord, platformData, 0);
VX_AT(AboutRecord, sSPBasic, 8);
VX_AT(AboutRecord, plugInRef, 16);
VX_AT(AboutRecord, reserved, 24);
VX_SIZE(AboutRecord, 272);

VX_AT(FilterRecord, serialNumber, 0);
VX_AT(FilterRecord, abortProc, 4);
VX_AT(FilterRecord, progressProc, 12);
VX_AT(FilterRecord, parameters, 20);
VX_AT(FilterRecord, imageSize, 28);
VX_AT(FilterRecord, planes, 32);
VX_AT(FilterRecord, filterRect, 34);
VX_AT(FilterRecord, background, 42);
VX_AT(FilterRecord, foreground, 48);
VX_AT(FilterRecord, maxSpace, 56);
VX_AT(FilterRecord, bufferSpace, 60);
VX_AT(FilterRecord, inRect, 64);
VX_AT(FilterRecord, inLoPlane, 72);
VX_AT(FilterRecord, inHiPlane, 74);
VX_AT(FilterRecord, outRect, 76);
VX_AT(FilterRecord, outLoPlane, 84);
VX_AT(FilterRecord, outHiPlane, 86);
VX_AT(FilterRecord, inData, 88);
VX_AT(FilterRecord, inRowBytes, 96);
VX_AT(FilterRecord, outData, 100);
VX_AT(FilterRecord, outRowBytes, 108);
VX_AT(FilterRecord, isFloating, 112);
VX_AT(FilterRecord, haveMask, 113);
VX_AT(FilterRecord, autoMask, 114);
VX_AT(FilterRecord, maskRect, 116);
VX_AT(FilterRecord, maskData, 124);
VX_AT(FilterRecord, maskRowBytes, 132);
VX_AT(FilterRecord, backColor, 136);
VX_AT(FilterRecord, foreColor, 140);
VX_AT(FilterRecord, hostSig, 144);
VX_AT(FilterRecord, hostProc, 148);
VX_AT(FilterRecord, imageMode, 156);
VX_AT(FilterRecord, imageHRes, 160);
VX_AT(FilterRecord, imageVRes, 164);
VX_AT(FilterRecord, floatCoord, 168);
VX_AT(FilterRecord, wholeSize, 172);
VX_AT(FilterRecord, monitor, 176);
VX_AT(FilterRecord, platformData, 216);
VX_AT(FilterRecord, bufferProcs, 224);
VX_AT(FilterRecord, resourceProcs, 232);
VX_AT(FilterRecord, processEvent, 240);
VX_AT(FilterRecord, displayPixels, 248);
VX_AT(FilterRecord, handleProcs, 256);
VX_AT(FilterRecord, supportsDummyChannels, 264);
VX_AT(FilterRecord, supportsAlternateLayouts, 265);
VX_AT(FilterRecord, wantLayout, 266);
VX_AT(FilterRecord, filterCase, 268);
VX_AT(FilterRecord, dummyPlaneValue, 270);
VX_AT(FilterRecord, premiereHook, 272);
VX_AT(FilterRecord, advanceState, 280);
VX_AT(FilterRecord, supportsAbsolute, 288);
VX_AT(FilterRecord, wantsAbsolute, 289);
VX_AT(FilterRecord, getPropertyObsolete, 292);
VX_AT(FilterRecord, cannotUndo, 300);
VX_AT(FilterRecord, supportsPadding, 301);
VX_AT(FilterRecord, inputPadding, 302);
VX_AT(FilterRecord, outputPadding, 304);
VX_AT(FilterRecord, maskPadding, 306);
VX_AT(FilterRecord, samplingSupport, 308);
VX_AT(FilterRecord, reservedByte, 309);
VX_AT(FilterRecord, inputRate, 312);
VX_AT(FilterRecord, maskRate, 316);
VX_AT(FilterRecord, colorServices, 320);
VX_AT(FilterRecord, inLayerPlanes, 328);
VX_AT(FilterRecord, inTransparencyMask, 330);
VX_AT(FilterRecord, inLayerMasks, 332);
VX_AT(FilterRecord, inInvertedLayerMasks, 334);
VX_AT(FilterRecord, inNonLayerPlanes, 336);
VX_AT(FilterRecord, outLayerPlanes, 338);
VX_AT(FilterRecord, outTransparencyMask, 340);
VX_AT(FilterRecord, outLayerMasks, 342);
VX_AT(FilterRecord, outInvertedLayerMasks, 344);
VX_AT(FilterRecord, outNonLayerPlanes, 346);
VX_AT(FilterRecord, absLayerPlanes, 348);
VX_AT(FilterRecord, absTransparencyMask, 350);
VX_AT(FilterRecord, absLayerMasks, 352);
VX_AT(FilterRecord, absInvertedLayerMasks, 354);
VX_AT(FilterRecord, absNonLayerPlanes, 356);
VX_AT(FilterRecord, inPreDummyPlanes, 358);
VX_AT(FilterRecord, inPostDummyPlanes, 360);
VX_AT(FilterRecord, outPreDummyPlanes, 362);
VX_AT(FilterRecord, outPostDummyPlanes, 364);
VX_AT(FilterRecord, inColumnBytes, 368);
VX_AT(FilterRecord, inPlaneBytes, 372);
VX_AT(FilterRecord, outColumnBytes, 376);
VX_AT(FilterRecord, outPlaneBytes, 380);
VX_AT(FilterRecord, imageServicesProcs, 384);
VX_AT(FilterRecord, propertyProcs, 392);
VX_AT(FilterRecord, inTileHeight, 400);
VX_AT(FilterRecord, inTileWidth, 402);
VX_AT(FilterRecord, inTileOrigin, 404);
VX_AT(FilterRecord, absTileHeight, 408);
VX_AT(FilterRecord, absTileWidth, 410);
VX_AT(FilterRecord, absTileOrigin, 412);
VX_AT(FilterRecord, outTileHeight, 416);
VX_AT(FilterRecord, outTileWidth, 418);
VX_AT(FilterRecord, outTileOrigin, 420);
VX_AT(FilterRecord, maskTileHeight, 424);
VX_AT(FilterRecord, maskTileWidth, 426);
VX_AT(FilterRecord, maskTileOrigin, 428);
VX_AT(FilterRecord, descriptorParameters, 432);
VX_AT(FilterRecord, errorString, 440);
VX_AT(FilterRecord, channelPortProcs, 448);
VX_AT(FilterRecord, documentInfo, 456);
VX_AT(FilterRecord, sSPBasic, 464);
VX_AT(FilterRecord, plugInRef, 472);
VX_AT(FilterRecord, depth, 480);
VX_AT(FilterRecord, iCCprofileData, 484);
VX_AT(FilterRecord, iCCprofileSize, 492);
VX_AT(FilterRecord, canUseICCProfiles, 496);
VX_AT(FilterRecord, hasImageScrap, 500);
VX_AT(FilterRecord, bigDocumentData, 504);
VX_AT(FilterRecord, input3DScene, 512);
VX_AT(FilterRecord, output3DScene, 520);
VX_AT(FilterRecord, createNewLayer, 528);
VX_AT(FilterRecord, iCCWorkingProfileData, 532);
VX_AT(FilterRecord, iCCWorkingProfileSize, 540);
VX_AT(FilterRecord, bufferSpace64, 544);
VX_AT(FilterRecord, maxSpace64, 552);
VX_AT(FilterRecord, allowOverrangeColors, 560);
VX_AT(FilterRecord, reserved, 561);
VX_SIZE(FilterRecord, 608);

#undef VX_AT
#undef VX_SIZE
#undef VX_LAYOUT_ASSERT


#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* The code of a four-character text: FourCCOf("GLUE"). */
constexpr FourCC FourCCOf(const char (&text)[5]) {
  return VX_FOURCC(static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]),
                   static_cast<uint8_t>(text[2]), static_cast<uint8_t>(text[3]));
}
#endif
