import { comparableAddress } from "./relayOrigins";

// The key field shows the stored key as the program laid it there (the user
// has not edited it since) while the address is not the one the key is stored
// with (null: there is no stored key): that key never leaves for this address
// by itself. Once the user has edited the field, its text is theirs.
export function storedKeyElsewhere(keyEdited: boolean, storedAddress: string | null, address: string): boolean {
  return storedAddress !== null && !keyEdited && comparableAddress(address) !== comparableAddress(storedAddress);
}
