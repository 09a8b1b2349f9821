// The command protocol of Corvantis, for any page: commands are promises, and events go to listeners.
// docs/commands.md lists the commands.

const SCRIPT_VERSION = "18.5.0";

// These hold up the work that raised them, a scan for instance, until the page has echoed their first value.
const WAITING_EVENTS = new Set(["OnPreAllTransfers", "OnPreTransfer", "OnPostTransfer", "OnPostLoad", "OnGetFilePath"]);

export class CommandError extends Error {
  constructor(code, description) {
    super(description || `The operation failed with code ${code}.`);
    this.code = code;
  }
}

// A binary frame is [u32 little-endian length of the JSON][JSON][payload].
function parseFrame(frame) {
  if (typeof frame === "string") return JSON.parse(frame);
  const end = 4 + new DataView(frame).getUint32(0, true);
  return { ...JSON.parse(new TextDecoder().decode(frame.slice(4, end))), payload: frame.slice(end) };
}

export class Connection {
  #socket;
  #id = crypto.getRandomValues(new Uint32Array(2)).join("-");
  #commands = 0;
  #unanswered = new Map();
  #listeners = new Map();

  // `name` is what the service calls the page when it asks the user for permission.
  static async open(url, name) {
    const socket = new WebSocket(url, "kvt_command");
    await new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onerror = () => reject(new Error("The scanning service is not running."));
    });
    const connection = new Connection(socket);
    const nameImagesById = 1; // rather than by position, which changes when one is removed
    await connection.call("ActiveUI", SCRIPT_VERSION, name, nameImagesById);
    return connection;
  }

  constructor(socket) {
    this.#socket = socket;
    socket.binaryType = "arraybuffer";
    socket.onmessage = ({ data }) => {
      const message = parseFrame(data);
      if (message.event) this.#takeEvent(message);
      else this.#takeAnswer(message);
    };
    socket.onclose = () => this.#close();
  }

  // Gives {value, payload}, or throws a CommandError.
  call(method, ...parameters) {
    return new Promise((resolve, reject) => {
      if (this.#socket.readyState !== WebSocket.OPEN) throw new Error("The scanning service has stopped.");
      this.#unanswered.set(this.#send(method, parameters), { resolve, reject });
    });
  }

  // The listener receives the event's values after the first. The event "close" tells that the service is gone.
  on(event, listener) {
    this.#listeners.set(event, listener);
  }

  #send(method, parameter) {
    const cmdId = String(++this.#commands);
    this.#socket.send(JSON.stringify({ id: this.#id, cmdId, method, parameter }));
    return cmdId;
  }

  #takeAnswer({ cmdId, exception, description, result, payload }) {
    const command = this.#unanswered.get(cmdId);
    this.#unanswered.delete(cmdId);
    const code = Number(exception ?? 0);
    if (code) command?.reject(new CommandError(code, description));
    else command?.resolve({ value: result[0], payload });
  }

  async #takeEvent({ event, result: [handle, ...values] }) {
    try {
      await this.#listeners.get(event)?.(...values);
    } finally {
      if (WAITING_EVENTS.has(event) && handle !== "0") this.#send(event, [handle]);
    }
  }

  #close() {
    for (const { reject } of this.#unanswered.values()) reject(new Error("The scanning service has stopped."));
    this.#unanswered.clear();
    this.#listeners.get("close")?.();
  }
}
