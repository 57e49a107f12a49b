// Minisign signatures made with a key generated for one test run, in the
// format the shell's updater verifies (pre-hashed "ED", trusted comment).
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";

export function testSigningKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
  const keyId = randomBytes(8);
  const keyLine = Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64");
  return {
    // Base64 of the public-key file, as the updater's setting holds it.
    publicKey: Buffer.from(`untrusted comment: minisign public key\n${keyLine}\n`).toString("base64"),
    // Base64 of the signature file of `data`.
    sign(data, trusted) {
      const signature = sign(null, createHash("blake2b512").update(data).digest(), privateKey);
      const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
      const file = [
        "untrusted comment: signature from the test key",
        Buffer.concat([Buffer.from("ED"), keyId, signature]).toString("base64"),
        `trusted comment: ${trusted}`,
        global.toString("base64"),
        "",
      ].join("\n");
      return Buffer.from(file).toString("base64");
    },
  };
}
