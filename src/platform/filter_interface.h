#pragma once

/* The filter interface between an image host and the filter module, as this project defines
 * it. The host program and the module both include this header; it is the only thing they
 * share. Plain C layout so that either side can be built by any compiler.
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
  memFullErr = -108,
  userCanceledErr = -128,
  filterBadParameters = -30100
};

/* Image modes. */
enum {
  plugInModeBitmap = 0,
  plugInModeGrayScale = 1,
  plugInModeIndexedColor = 2,
  plugInModeRGBColor = 3,
  plugInModeCMYKColor = 4,
  plugInModeMultichannel = 7,
  plugInModeLabColor = 9,
  plugInModeGray16 = 10,
  plugInModeRGB48 = 11,
  plugInModeRGB96 = 16,
  plugInModeGray32 = 17
};

/* Filter cases: how the layer's transparency and the selection stand. */
enum {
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

/* Host-kept memory: handles the host keeps between calls, and buffers for the run. */
typedef struct HostHandleRecord* Handle;
typedef struct HostBufferRecord* BufferID;

typedef struct HandleProcs {
  int16_t handleProcsVersion;
  int16_t numHandleProcs;
  Handle (*newProc)(int32_t size);
  void (*disposeProc)(Handle h);
  int32_t (*getSizeProc)(Handle h);
  OSErr (*setSizeProc)(Handle h, int32_t newSize);
  void* (*lockProc)(Handle h, Boolean moveHigh);
  void (*unlockProc)(Handle h);
} HandleProcs;

typedef struct BufferProcs {
  int16_t bufferProcsVersion;
  int16_t numBufferProcs;
  OSErr (*allocateProc)(int32_t size, BufferID* bufferID);
  void* (*lockProc)(BufferID bufferID, Boolean moveHigh);
  void (*unlockProc)(BufferID bufferID);
  void (*freeProc)(BufferID bufferID);
  int32_t (*spaceProc)(void);
} BufferProcs;

/* Pixels handed to displayPixels: planar or interleaved 8-bit samples. */
typedef struct PSPixelMap {
  int32_t version;
  VRect bounds;       /* the pixels' rectangle; baseAddr points at (bounds.top, bounds.left) */
  int32_t imageMode;  /* plugInModeGrayScale or plugInModeRGBColor */
  int32_t rowBytes;
  int32_t colBytes;   /* bytes from one pixel to the next in a row */
  int32_t planeBytes; /* bytes from one plane to the next */
  void* baseAddr;
} PSPixelMap;

/* What displayPixels' platformContext points to: the dialog's picture, which the host draws
 * the pixel map into. Pixels are 0xAARRGGBB words in rows of rowPixels; the host draws only
 * inside clip (client pixels, bottom and right exclusive) and writes opaque pixels. */
typedef struct DisplaySurface {
  uint32_t* pixels;
  int32_t width, height;
  int32_t rowPixels;
  VRect clip;
} DisplaySurface;

/* The host's colour chooser. */
typedef struct ColorServicesInfo {
  int32_t infoSize;
  int16_t selector;        /* colorServicesChooseColor */
  int16_t resultSpace;     /* 0: RGB */
  int16_t colorComponents[4]; /* in: the starting colour, out: the chosen colour (0..255) */
  const char* pickerPrompt;   /* length-prefixed: the first byte is the number of characters */
} ColorServicesInfo;
enum { colorServicesChooseColor = 0 };

/* Scripting descriptors: typed values under four-character keys. */
typedef Handle PIDescriptorHandle; /* a host handle: disposed with the handle suite */
typedef struct HostReadDescriptorRecord* PIReadDescriptor;
typedef struct HostWriteDescriptorRecord* PIWriteDescriptor;
typedef FourCC DescriptorKeyID;
typedef FourCC DescType;
typedef FourCC DescEnum;

enum { typeInteger = VX_FOURCC('l', 'o', 'n', 'g'), typeEnumerated = VX_FOURCC('e', 'n', 'u', 'm') };

/* What the host asks of the dialog when it plays a descriptor. */
enum { plugInDialogDontDisplay = 0, plugInDialogDisplay = 1, plugInDialogSilent = 2 };
/* What the filter tells the host about recording. */
enum { plugInDialogOptional = 0, plugInDialogRequired = 1, plugInDialogNone = 2 };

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
  OSErr (*getUnitFloatProc)(PIReadDescriptor reader, DescType* unit, double* value);
  OSErr (*getBooleanProc)(PIReadDescriptor reader, Boolean* value);
  OSErr (*getTextProc)(PIReadDescriptor reader, char* text, int32_t capacity);
  OSErr (*getAliasProc)(PIReadDescriptor reader, char* path, int32_t capacity);
  OSErr (*getEnumeratedProc)(PIReadDescriptor reader, DescEnum* value);
  OSErr (*getClassProc)(PIReadDescriptor reader, DescType* value);
  OSErr (*getSimpleReferenceProc)(PIReadDescriptor reader, DescType* value);
  OSErr (*getObjectProc)(PIReadDescriptor reader, DescType* type, PIDescriptorHandle* value);
  OSErr (*getCountProc)(PIReadDescriptor reader, uint32_t* value);
  OSErr (*getStringProc)(PIReadDescriptor reader, char* text, int32_t capacity);
  OSErr (*getPinnedIntegerProc)(PIReadDescriptor reader, int32_t min, int32_t max,
                                int32_t* value);
  OSErr (*getPinnedFloatProc)(PIReadDescriptor reader, const double* min, const double* max,
                              double* value);
  OSErr (*getPinnedUnitFloatProc)(PIReadDescriptor reader, const double* min,
                                  const double* max, DescType* unit, double* value);
} ReadDescriptorProcs;

typedef struct WriteDescriptorProcs {
  int16_t writeDescriptorProcsVersion;
  int16_t numWriteDescriptorProcs;
  PIWriteDescriptor (*openWriteDescriptorProc)(void);
  OSErr (*closeWriteDescriptorProc)(PIWriteDescriptor writer, PIDescriptorHandle* descriptor);
  OSErr (*putIntegerProc)(PIWriteDescriptor writer, DescriptorKeyID key, int32_t value);
  OSErr (*putFloatProc)(PIWriteDescriptor writer, DescriptorKeyID key, const double* value);
  OSErr (*putUnitFloatProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType unit,
                            const double* value);
  OSErr (*putBooleanProc)(PIWriteDescriptor writer, DescriptorKeyID key, Boolean value);
  OSErr (*putTextProc)(PIWriteDescriptor writer, DescriptorKeyID key, const char* text);
  OSErr (*putAliasProc)(PIWriteDescriptor writer, DescriptorKeyID key, const char* path);
  OSErr (*putEnumeratedProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType type,
                             DescEnum value);
  OSErr (*putClassProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType value);
  OSErr (*putSimpleReferenceProc)(PIWriteDescriptor writer, DescriptorKeyID key,
                                  DescType value);
  OSErr (*putObjectProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType type,
                         PIDescriptorHandle value);
  OSErr (*putCountProc)(PIWriteDescriptor writer, DescriptorKeyID key, uint32_t count);
  OSErr (*putStringProc)(PIWriteDescriptor writer, DescriptorKeyID key, const char* text);
  OSErr (*putScopedClassProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType value);
  OSErr (*putScopedObjectProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescType type,
                               PIDescriptorHandle value);
} WriteDescriptorProcs;

typedef struct PIDescriptorParameters {
  int16_t descriptorParametersVersion; /* 0 */
  int16_t playInfo;                    /* plugInDialogDisplay and friends */
  int16_t recordInfo;                  /* plugInDialogOptional and friends */
  PIDescriptorHandle descriptor;       /* the descriptor to play, or the one recorded */
  WriteDescriptorProcs* writeDescriptorProcs;
  ReadDescriptorProcs* readDescriptorProcs;
} PIDescriptorParameters;

/* 32-bit coordinates for images larger than 16-bit rectangles can hold. */
typedef struct BigDocumentStruct {
  int32_t PluginUsing32BitCoordinates; /* set by the host when it offers these fields */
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

/* The host's window, handed to the module in platformData: where the module's dialogs show.
 * Desktop: a window on the display. Headless: no display; the dialogs play a script of user
 * actions, and a script error ("FILE:LINE: reason") is written into error, after which the
 * host fails the run. */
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

typedef struct FilterRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  Handle parameters; /* the filter's parameters handle, kept by the host between runs */

  Point16 imageSize;
  int16_t planes;
  Rect16 filterRect;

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

  FourCC hostSig;
  void* platformData; /* the host's window for dialogs (HostWindow*), or null */

  BufferProcs* bufferProcs;
  HandleProcs* handleProcs;
  AdvanceStateProc advanceState;

  int16_t imageMode;
  Fixed inputRate; /* sampling rate, 16.16: 2.0 delivers every second pixel */
  Fixed maskRate;
  Point16 floatCoord; /* image position of the filtered area's top-left */
  Point16 wholeSize;

  DisplayPixelsProc displayPixels;
  ColorServicesProc colorServices;

  int16_t inputPadding, outputPadding, maskPadding;
  Boolean samplingSupport; /* non-zero: the host delivers at rates other than 1 */

  int16_t inLayerPlanes;        /* colour planes before the transparency plane */
  int16_t inTransparencyMask;
  int16_t inLayerMasks;
  int16_t inInvertedLayerMasks;
  int16_t inNonLayerPlanes;
  int16_t outLayerPlanes;
  int16_t outTransparencyMask;

  int16_t inPreDummyPlanes, inPostDummyPlanes;
  int16_t outPreDummyPlanes, outPostDummyPlanes;
  int16_t filterCase;

  int32_t depth; /* bits per channel: 8, 16 or 32 */

  PIDescriptorParameters* descriptorParameters;
  BigDocumentStruct* bigDocumentData;
  void* sSPBasic;

  /* The document's colour profile as an ICC profile, owned by the host and valid for the
     whole run, or null (and size 0) when the document has none. */
  const void* iCCprofileData;
  int32_t iCCprofileSize;
} FilterRecord;

typedef struct AboutRecord {
  void* platformData;
  void* sSPBasic;
} AboutRecord;

/* The entry point every filter module exports. */
typedef void (*PluginMainProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);
#define kPluginMainName "PluginMain"

/* ---- Resources the host reads before it runs the filter ---------------------------------- */

typedef struct FilterCaseInfo {
  int8_t inputHandling;  /* filterDataHandlingStraightData and friends */
  int8_t outputHandling;
  int8_t flags;          /* filterCaseFlag... */
} FilterCaseInfo;
enum { filterDataHandlingCantFilter = 0, filterDataHandlingStraightData = 2 };
enum { filterCaseFlagDontCopySource = 1, filterCaseFlagWorksWithBlankData = 2 };

/* Bits of supportedModes, one per image mode. */
enum {
  supportsGrayScale = 1 << plugInModeGrayScale,
  supportsRGBColor = 1 << plugInModeRGBColor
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
  uint32_t supportedModes; /* supports... bits */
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
