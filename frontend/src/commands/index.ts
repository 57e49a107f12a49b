export * from "./types";
export * from "./toolCommands";
export * from "./directCalls";
export * from "./errors";
export * from "./events";
