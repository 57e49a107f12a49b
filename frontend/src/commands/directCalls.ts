import { invoke } from "../shell/bridge";
import type { AddressLatencies, IncomingTarget } from "./types";

export function incomingTool(): Promise<IncomingTarget | null> {
  return invoke("incoming_tool", {});
}

export function measureApiAddresses(): Promise<AddressLatencies> {
  return invoke("measure_api_addresses", {});
}

// A left-out version sends no key: the back end then expects no version.
export function checkGithubUpdate(expectedVersion?: string): Promise<unknown> {
  return invoke("check_github_update", expectedVersion === undefined ? {} : { expectedVersion });
}
