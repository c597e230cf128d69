// Asks the engine for each capability a page can ask for, and says what came back.
const failure = (error) => (error && error.name) || String(error);

async function notifications() {
  if (typeof Notification === "undefined") return "unavailable";
  return await Notification.requestPermission();
}

function geolocation() {
  if (!navigator.geolocation) return "unavailable";
  return new Promise((resolve) =>
    navigator.geolocation.getCurrentPosition(() => resolve("position"), (error) => resolve("error " + error.code)));
}

async function media(constraints) {
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) return "unavailable";
  try {
    await navigator.mediaDevices.getUserMedia(constraints);
    return "stream";
  } catch (error) {
    return failure(error);
  }
}

async function clipboard() {
  if (!navigator.clipboard) return "unavailable";
  try {
    await navigator.clipboard.readText();
    return "text";
  } catch (error) {
    return failure(error);
  }
}

async function state(name) {
  try {
    return (await navigator.permissions.query({ name })).state;
  } catch (error) {
    return failure(error);
  }
}

export async function askForEverything() {
  return {
    notifications: await notifications(),
    geolocation: await geolocation(),
    camera: await media({ video: true }),
    microphone: await media({ audio: true }),
    clipboard: await clipboard(),
    states: {
      notifications: await state("notifications"),
      geolocation: await state("geolocation"),
      camera: await state("camera"),
      microphone: await state("microphone"),
    },
  };
}
