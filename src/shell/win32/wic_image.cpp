#include "shell/win32/wic_image.hpp"

#include "shell/image.hpp"
#include "shell/win32/com_ptr.hpp"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace kelvo::shell {
namespace {

std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

Result<void> check(HRESULT result, const char* what) {
  if (SUCCEEDED(result)) return {};
  return fail(std::string("cannot decode the image: ") + what + " failed with " + hresult_text(result));
}

}  // namespace

Result<ImageData> decode_with_wic(std::span<const std::uint8_t> bytes, const DecodeGate& gate) {
  // Any thread: the UI thread is already in its apartment, a worker may be in either kind or in none and then
  // joins one for this call. COM only needs one to exist; the imaging objects live in any.
  const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Uninitialize {
    bool owed;
    ~Uninitialize() {
      if (owed) CoUninitialize();
    }
  } uninitialize{SUCCEEDED(initialized)};

  ComPtr<IWICImagingFactory> factory;
  if (auto made = check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, out(factory)),
                        "creating the imaging factory");
      !made) {
    return error_of(made);
  }
  ComPtr<IWICStream> stream;
  if (auto made = check(factory->CreateStream(out(stream)), "creating a stream"); !made) return error_of(made);
  if (auto filled = check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
                          "reading the bytes");
      !filled) {
    return error_of(filled);
  }
  ComPtr<IWICBitmapDecoder> decoder;
  if (auto found = check(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, out(decoder)),
                         "finding a decoder");
      !found) {
    return error_of(found);
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (auto got = check(decoder->GetFrame(0, out(frame)), "reading the first frame"); !got) return error_of(got);
  // The size the header states, before a pixel is decoded: a small file may promise a huge image.
  UINT stated_width = 0, stated_height = 0;
  if (auto sized = check(frame->GetSize(&stated_width, &stated_height), "reading the size"); !sized) {
    return error_of(sized);
  }
  if (auto allowed = gate(stated_width, stated_height); !allowed) {
    return fail("cannot decode the image: " + allowed.error().message);
  }
  // Straight (not premultiplied) BGRA is a format every converter offers; the channels are swapped below.
  ComPtr<IWICBitmapSource> converted;
  if (auto made = check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), out(converted)),
                        "converting the pixels");
      !made) {
    return error_of(made);
  }
  UINT width = 0, height = 0;
  if (auto sized = check(converted->GetSize(&width, &height), "reading the size"); !sized) return error_of(sized);
  if (width != stated_width || height != stated_height) return fail("cannot decode the image: its size changed in conversion");
  ImageData image{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4), width, height};
  if (auto copied = check(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()), image.rgba.data()),
                          "copying the pixels");
      !copied) {
    return error_of(copied);
  }
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  return image;
}

}  // namespace kelvo::shell
